// The LAN server search dialog over a test's frame, its timers on a clock the
// test steps: opening it, reading its rows, ticking a row, waiting out its
// logins. Base is the fixture that owns the frame.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QTest>

#include "CDeviceListForNvr.h"
#include "CMainFrame.h"
#include "CNvrDevSearchDlg.h"
#include "UiTestSupport.h"

template <class Base>
class SearchDialogTest : public Base {
protected:
    void TearDown() override
    {
        dialog_.reset();
        Base::TearDown();
    }
    // A new dialog over frame: it sends its probe at once.
    void OpenDialog(clientcore::CMainFrame &frame)
    {
        dialog_ = std::make_unique<clientui::CNvrDevSearchDlg>(nullptr, frame, frame.Devices(),
                                                               [this] { return now_; });
        dialog_->show();
    }
    void Step(int ms, int times)
    {
        for (int i = 0; i < times; i++) {
            now_ += std::chrono::milliseconds(ms);
            uitest::Pump(70);
        }
    }
    std::vector<std::string> Addresses()
    {
        std::vector<std::string> out;
        for (int r = 0; r < dialog_->List()->GetItemCount(); r++)
            out.push_back(dialog_->List()->GetItemText(r, 2).toStdString());
        return out;
    }
    int RowOf(const std::string &address)
    {
        for (int r = 0; r < dialog_->List()->GetItemCount(); r++)
            if (dialog_->List()->GetItemText(r, 2).toStdString() == address)
                return r;
        return -1;
    }
    void ClickCheck(int row)
    {
        QRect cell = dialog_->List()->visualRect(dialog_->List()->indexFromItem(dialog_->List()->topLevelItem(row), 1));
        QTest::mouseClick(dialog_->List()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    // The login wait to its end (eight ticks at most).
    void WaitForLogins()
    {
        for (int i = 0; i < 40 && dialog_->LoginPending(); i++)
            Step(SEARCH_LOGIN_TICK_MS, 1);
    }

    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
    std::unique_ptr<clientui::CNvrDevSearchDlg> dialog_;
    uitest::Boxes boxes_;
};
