// A server that answers its logins while its database will not open: it is
// not marked connected, no log row is written on each try, and the first
// answer once the database opens connects it with one row.
#include "CMainFrame.h"
#include "ClientDBTest.h"
#include "QmLogRow.h"

using namespace clientcore;

namespace {

class ServerReconnect : public ClientDBTest {};

TEST_F(ServerReconnect, ConnectedOnlyOnceItsDatabaseIsOpen)
{
    Empty({"orvclient.qmnvr", "orvclient.qmlog", "orvclient.qmgroup"});
    testsupport::TempDir logs("logs");
    CClientContext context(logs.path());
    context.DB().SetPasswordSeal(CPasswordSeal(keyPath_));
    ASSERT_TRUE(Open(context.DB(), "orvclient"));
    CMainFrame::Options options;
    options.db.serverPassword = db_->password();
    options.link.settings.udpPort = testsupport::FreePort();
    options.link.timerThread = false;
    CMainFrame frame(context, options);

    NvrRow row = {};
    snprintf(row.MNvrIP, sizeof row.MNvrIP, "127.0.0.1");
    snprintf(row.MNvrName, sizeof row.MNvrName, "hub");
    row.MNvrPort = testsupport::FreePort();
    row.MSqlPort = testsupport::FreePort();   // nothing listens there
    row.MStatus = -1;
    int id = local_.DBAddNvrInfo(&row);
    ASSERT_GT(id, 0);
    // Login answers come only from servers of the link.
    ASSERT_EQ(1, frame.Link().AddServer(id, row.MNvrIP, row.MNvrPort));
    std::string status = "SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID=" + std::to_string(id);
    std::string reconnects = "SELECT COUNT(*) FROM orvclient.qmlog WHERE MLogType=" + std::to_string(LOG_TYPE_ALARM) +
                             " AND MFun=" + std::to_string(LOG_FUN_RECONNECT);

    for (int answer = 0; answer < 3; answer++) {
        EXPECT_EQ(0, frame.Devices().OnNvrConnectNormal(id, "127.0.0.1", row.MNvrPort));
        EXPECT_EQ("-1", Scalar(status));
        EXPECT_FALSE(frame.Databases().IsOpen(id));
    }
    EXPECT_EQ("0", Scalar(reconnects));

    db_->Sql("UPDATE orvclient.qmnvr SET MSqlPort=" + std::to_string(db_->port()) + " WHERE MNvrID=" +
             std::to_string(id));
    EXPECT_EQ(0, frame.Devices().OnNvrConnectNormal(id, "127.0.0.1", row.MNvrPort));
    EXPECT_EQ("1", Scalar(status));
    EXPECT_TRUE(frame.Databases().IsOpen(id));
    EXPECT_EQ("1", Scalar(reconnects));
    // A later answer of a connected server changes nothing.
    EXPECT_EQ(0, frame.Devices().OnNvrConnectNormal(id, "127.0.0.1", row.MNvrPort));
    EXPECT_EQ("1", Scalar(reconnects));
    frame.Close();
}

} // namespace
