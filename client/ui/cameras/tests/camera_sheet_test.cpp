// The camera sheet with small pages of the test's own: a page opens once,
// when first shown; OK and Apply apply the opened pages in order; a page that
// refuses keeps the sheet open and is shown; Apply follows the pages'
// modified state; the pages' "cameras changed" outlives a Cancel.
#include <memory>
#include <string>
#include <vector>

#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "CCameraSheet.h"
#include "CClientContext.h"
#include "CMainFrame.h"
#include "TestSupport.h"

using clientui::CCameraPage;
using clientui::CCameraSheet;

namespace {

class TracePage : public CCameraPage {
public:
    TracePage(CCameraSheet &sheet, clientcore::CMainFrame &frame, const char *caption, std::vector<std::string> &trace)
        : CCameraPage(sheet, frame, 7), m_Caption(caption), m_Trace(trace)
    {
    }
    QString Caption() const override { return m_Caption; }
    bool OnInitDialog() override
    {
        m_Trace.push_back("init " + m_Caption.toStdString() + " mode " + std::to_string(m_Sheet.AddIpc()) + " id " +
                          std::to_string(m_Sheet.EditIpcId()));
        return true;
    }
    bool OnApply() override
    {
        m_Trace.push_back("apply " + m_Caption.toStdString() + " at " + std::to_string(m_Sheet.GetActiveIndex()));
        if (refuse)
            return false;
        if (writes)
            m_Sheet.SetIpcChanged(1);
        return true;
    }
    bool refuse = false;
    bool writes = false;

private:
    QString m_Caption;
    std::vector<std::string> &m_Trace;
};

class CameraSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        logs_ = new testsupport::TempDir("sheetlogs");
        context_ = new clientcore::CClientContext(logs_->path());
        frame_ = new clientcore::CMainFrame(*context_, clientcore::CMainFrame::Options());
    }
    static void TearDownTestSuite()
    {
        delete frame_;
        delete context_;
        delete logs_;
    }
    // An add sheet (Apply there) or an edit sheet of camera 42 with three pages.
    void Make(bool add)
    {
        sheet_ = std::make_unique<CCameraSheet>("Camera Infomation", add ? 1 : 0, add ? 0 : 42, add);
        for (const char *caption : {"QMSP", "ONVIF", "RTSP"}) {
            TracePage *page = new TracePage(*sheet_, *frame_, caption, trace_);
            pages_.push_back(page);
            sheet_->AddPage(page);
        }
    }
    std::unique_ptr<CCameraSheet> sheet_;
    std::vector<TracePage *> pages_;
    std::vector<std::string> trace_;
    static testsupport::TempDir *logs_;
    static clientcore::CClientContext *context_;
    static clientcore::CMainFrame *frame_;
};
testsupport::TempDir *CameraSheet::logs_ = nullptr;
clientcore::CClientContext *CameraSheet::context_ = nullptr;
clientcore::CMainFrame *CameraSheet::frame_ = nullptr;

TEST_F(CameraSheet, PagesOpenOnceWhenFirstShownAndOnlyOpenedOnesApply)
{
    Make(true);
    EXPECT_TRUE(trace_.empty());   // nothing opens before it shows
    sheet_->SetActivePage(0);
    sheet_->PageList()->setCurrentRow(2);   // a click in the page list
    sheet_->SetActivePage(0);
    EXPECT_EQ(0, sheet_->GetActiveIndex());
    EXPECT_EQ((std::vector<std::string>{"init QMSP mode 1 id 0", "init RTSP mode 1 id 0"}), trace_);
    EXPECT_FALSE(pages_[1]->IsOpened());
    trace_.clear();
    EXPECT_TRUE(sheet_->ApplyPages());
    EXPECT_EQ((std::vector<std::string>{"apply QMSP at 0", "apply RTSP at 0"}), trace_);
}

TEST_F(CameraSheet, ARefusingPageKeepsTheSheetOpenAndIsShown)
{
    Make(true);
    sheet_->show();
    sheet_->SetActivePage(2);
    sheet_->SetActivePage(1);
    sheet_->SetActivePage(0);
    pages_[1]->refuse = true;
    pages_[2]->writes = true;
    trace_.clear();
    sheet_->accept();   // OK
    EXPECT_TRUE(sheet_->isVisible());
    EXPECT_EQ(1, sheet_->GetActiveIndex());
    EXPECT_EQ(pages_[1], sheet_->findChild<QStackedWidget *>()->currentWidget());
    EXPECT_EQ(1, sheet_->PageList()->currentRow());
    EXPECT_EQ((std::vector<std::string>{"apply QMSP at 0", "apply ONVIF at 0"}), trace_);   // RTSP not reached

    pages_[1]->refuse = false;
    sheet_->accept();
    EXPECT_FALSE(sheet_->isVisible());
    EXPECT_EQ(QDialog::Accepted, sheet_->result());
    EXPECT_EQ(1, sheet_->IpcChanged());
}

TEST_F(CameraSheet, ApplyFollowsTheModifiedPagesAndChangesOutliveACancel)
{
    Make(true);
    sheet_->show();
    sheet_->SetActivePage(0);
    sheet_->SetActivePage(2);
    QPushButton *apply = sheet_->ApplyButton();
    ASSERT_NE(nullptr, apply);
    EXPECT_FALSE(apply->isEnabled());
    pages_[2]->SetModified();
    EXPECT_TRUE(apply->isEnabled());
    pages_[0]->SetModified();
    pages_[2]->SetModified(false);
    EXPECT_TRUE(apply->isEnabled());   // another page still changed
    pages_[2]->writes = true;
    apply->click();
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(pages_[0]->IsModified());
    EXPECT_TRUE(sheet_->isVisible());   // Apply leaves it open for the next camera
    sheet_->reject();
    EXPECT_EQ(QDialog::Rejected, sheet_->result());
    EXPECT_EQ(1, sheet_->IpcChanged());
}

TEST_F(CameraSheet, AnEditSheetHasNoApplyAndGivesItsPagesTheCamera)
{
    Make(false);
    EXPECT_EQ(nullptr, sheet_->ApplyButton());
    sheet_->SetActivePage(0);
    pages_[0]->SetModified();   // nothing to enable, nothing breaks
    EXPECT_EQ((std::vector<std::string>{"init QMSP mode 0 id 42"}), trace_);
    EXPECT_EQ(3, sheet_->PageCount());
    EXPECT_EQ(nullptr, sheet_->Page(3));
    sheet_->SetActivePage(5);   // no such page: nothing changes
    EXPECT_EQ(0, sheet_->GetActiveIndex());
}

} // namespace
