// The Playback page's "Local File" menus over the client's own database:
// "&Import" of a backup folder, "Open local path" and "&Delete".
#include <sys/stat.h>

#include <QUrl>
#include <QTest>

#include "CDeviceRegistry.h"
#include "CMySQLConfig.h"
#include "CPlayDlg.h"
#include "CPlaybackSource.h"
#include "ShellHooks.h"
#include "TestDatabase.h"
#include "UiTestSupport.h"

using namespace clientcore;
using namespace clientui;

// One backup goes through its whole life in order: imported from a folder, opened, kept after a
// "no", then deleted. Each step uses the tree the step before left.
TEST(PlaybackLocalFileMenus, ImportOpenAndDeleteABackup)
{
    testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
    ASSERT_TRUE(db.Running());
    ASSERT_EQ(0, db.Truncate({"qmimport", "qmrecordfile"}, "orvclient"));
    CMySQLConfig local;
    ASSERT_TRUE(db.OpenConfig(local, "orvclient"));
    CDeviceRegistry registry;
    // The callback returns an empty pointer whatever it is asked for, so the page has no database
    // but the local one.
    CPlaybackData source(local, registry, [](int, int) { return std::shared_ptr<CMySQLConfig>(); });
    testsupport::TempDir dir("localfile");
    const std::string folder = dir / "Gate_20240305100000";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    // Info.db is plain SQL text, each statement on a line of its own. The deletes come before the
    // insert, so importing the same backup twice would still leave one row for the device.
    ASSERT_TRUE(testsupport::WriteFile(folder + "/Info.db",
                                       "\r\ndelete from qmimport where MDevID = 1709618889"
                                       "\r\ndelete from qmrecordfile where MIPCID = 1709618889"
                                       "\r\ninsert into qmimport  (MStartTime,MEndTime,MDevName,MDevID,MUserID) values "
                                       "('2024-03-05 10:00:00','2024-03-05 10:30:00','Gate',1709618889,0)"));
    // The short content lets the end of the test see whether the recording was touched.
    ASSERT_TRUE(testsupport::WriteFile(folder + "/Gate+1_20240305-100000_4_60.avi", "video"));

    CPlayDlg page(source, &local, nullptr, dir.path());
    page.resize(1000, 600);
    page.show();
    uitest::Pump(20);
    uitest::Boxes boxes;
    QString browsed;
    // Stands in for the folder dialog, which would otherwise wait for a user; the title it is
    // given is kept for checking.
    SetFolderChooser([&](const QString &title) {
        browsed = title;
        return QString::fromStdString(folder);
    });
    std::vector<QUrl> opened;
    SetUrlOpener([&](const QUrl &url) {
        opened.push_back(url);
        return true;
    });

    // The menus: the root imports, a backup opens or goes, nothing else has one.
    PlayTreeNode *root = page.Core().Tree().Roots()[0].get();
    ASSERT_EQ(PlayTreeNode::LocalRoot, root->kind);
    // Keeps the command numbers in menu order, so order is checked too: 32897 imports, 32901 opens
    // the path and 32898 deletes.
    auto ids = [](const PlayTreeNode *node) {
        std::vector<int> out;
        for (const auto &i : CPlayDlg::TreeMenuItems(node))
            out.push_back(i.first);
        return out;
    };
    EXPECT_EQ(std::vector<int>{32897}, ids(root));
    EXPECT_TRUE(ids(nullptr).empty());

    page.RunTreeCommand(root, 32897);
    EXPECT_EQ("Please select a folder", browsed.toStdString());
    ASSERT_EQ(1u, root->children.size());
    PlayTreeNode *backup = root->children[0].get();
    // The node is named after the chosen folder, not after the device name in Info.db.
    EXPECT_EQ("Gate_20240305100000", backup->text);
    EXPECT_EQ((std::vector<int>{32901, 32898}), ids(backup));
    ASSERT_EQ(1u, backup->children.size());
    EXPECT_TRUE(ids(backup->children[0].get()).empty());
    // The child's text is built from the start and end time of the imported row.
    EXPECT_EQ("2024-03-05 10:00:00 ~ 2024-03-05 10:30:00", backup->children[0]->text);
    ASSERT_TRUE(page.ItemOf(backup));

    page.RunTreeCommand(backup, 32901);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(folder + "/", opened[0].toLocalFile().toStdString());

    // Deleting asks first; no keeps it.
    boxes.answers["610011"] = BOX_ANSWER_NO;
    page.RunTreeCommand(backup, 32898);
    EXPECT_TRUE(boxes.Saw("610011"));
    ASSERT_EQ(1u, root->children.size());
    boxes.answers["610011"] = BOX_ANSWER_YES;
    // The tree drops the node here, so backup must not be used after this line.
    page.RunTreeCommand(root->children[0].get(), 32898);
    EXPECT_TRUE(root->children.empty());
    EXPECT_EQ("0", db.Scalar("SELECT COUNT(*) FROM orvclient.qmimport"));
    // Deleting takes the backup out of the database and the tree, but leaves its files on disk.
    EXPECT_EQ("video", testsupport::ReadFile(folder + "/Gate+1_20240305-100000_4_60.avi"));

    // A folder without Info.db says so and changes nothing.
    const std::string other = dir / "other";
    ASSERT_EQ(0, mkdir(other.c_str(), 0755));
    SetFolderChooser([&](const QString &) { return QString::fromStdString(other); });
    page.RunTreeCommand(root, 32897);
    EXPECT_TRUE(boxes.Saw("900210"));
    EXPECT_TRUE(root->children.empty());
    // Both hooks refer to local variables of this test, so they are taken out before those go.
    SetFolderChooser(nullptr);
    SetUrlOpener(nullptr);
}
