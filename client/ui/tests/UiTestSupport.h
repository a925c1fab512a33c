// The window tests' common ground: the client's context on the private
// MariaDB (its own key folder for sealed passwords), boxes answered and
// recorded by text id, and small helpers to find and drive controls.
#pragma once

#include <string.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include "CClientContext.h"
#include "CPasswordHash.h"
#include "ClientSettings.h"
#include "ServerAccess.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

namespace uitest {

template <class F>
bool PumpUntil(F cond, int ms = 3000)
{
    return testsupport::WaitFor(
        [&] {
            QApplication::processEvents();
            return cond();
        },
        std::chrono::milliseconds(ms));
}

// A press at from, moves to to, a release there (points in w's pixels
// where it stood at the press; a dragged widget moves under the mouse).
inline void MouseDrag(QWidget *w, QPoint from, QPoint to)
{
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPoint global = origin + at;
        QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

inline void Pump(int ms = 50)
{
    PumpUntil([] { return false; }, ms);
}

// Every box shown, by text id; answers come from the table (else the box's
// own safe answer).
class Boxes {
public:
    Boxes()
    {
        SetBoxAnswerer([this](const std::string &id, const QString &text) {
            shown.push_back(id);
            texts.push_back(text);
            auto a = answers.find(id);
            return a == answers.end() ? 0 : a->second;
        });
    }
    ~Boxes() { SetBoxAnswerer(nullptr); }
    bool Saw(const std::string &id) const
    {
        for (const std::string &s : shown)
            if (s == id)
                return true;
        return false;
    }
    void Clear()
    {
        shown.clear();
        texts.clear();
    }
    std::vector<std::string> shown;
    std::vector<QString> texts;
    std::map<std::string, int> answers;
};

template <class T>
T *Ctrl(const QObject *parent, unsigned id)
{
    T *found = clientui::FindCtrl<T>(parent, id);
    EXPECT_NE(nullptr, found) << "no control " << id;
    return found;
}

inline void Click(const QObject *parent, unsigned id)
{
    if (QAbstractButton *b = Ctrl<QAbstractButton>(parent, id))
        b->click();
}

// Runs action on the modal dialog that opens next (within the time given);
// with a class name (its meta-object's, "clientui::CUserLockDlg"), on the
// next one of that class, so a dialog already open is passed over.
template <class F>
void OnNextModal(F action, int ms = 5000, const char *className = nullptr)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    QTimer *poll = new QTimer(qApp);
    std::string wanted = className ? className : "";
    QObject::connect(poll, &QTimer::timeout, [poll, action, deadline, wanted] {
        QWidget *modal = QApplication::activeModalWidget();
        QDialog *dialog = qobject_cast<QDialog *>(modal);
        if (dialog && dialog->isVisible() && (wanted.empty() || wanted == dialog->metaObject()->className())) {
            poll->stop();
            poll->deleteLater();
            action(dialog);
        } else if (std::chrono::steady_clock::now() > deadline) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(20);
}

// The frame's way to the servers, for pages under test: each server's
// database opened from its local row as the frame would (address and
// database port), and a count of the notices to the servers (or a hook).
class TestServerAccess : public clientcore::IServerAccess {
public:
    TestServerAccess() { clientcore::SetServerAccess(this); }
    ~TestServerAccess() override { clientcore::SetServerAccess(nullptr); }
    clientcore::ServerDB GetServerDB(int serverId, int) override
    {
        auto found = dbs_.find(serverId);
        if (found != dbs_.end())
            return found->second;
        NvrRow row = {};
        if (clientcore::CClientContext::Get()->DB().DBGetNvrInfoByNvrID(serverId, &row) != 0)
            return nullptr;
        auto db = std::make_shared<clientcore::CMySQLConfig>();
        clientcore::ClientDBSettings s;
        s.serverPassword = testsupport::TestDatabase::Shared().password();
        if (!clientcore::OpenServerDatabase(*db, row.MNvrIP, row.MSqlPort, s))
            return nullptr;
        dbs_[serverId] = db;
        return db;
    }
    int SendUserChangedMsgToServer(int serverId) override
    {
        userChanged++;
        return onUserChanged ? onUserChanged(serverId) : 0;
    }
    int userChanged = 0;
    std::function<int(int)> onUserChanged;

private:
    std::map<int, clientcore::ServerDB> dbs_;
};

// A server row of the local database whose database is the private MariaDB.
inline int AddServerRow(const std::string &name, const std::string &account, int udpPort = 0)
{
    const testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
    db.Sql("INSERT INTO orvclient.qmnvr (MNvrIP, MNvrName, MNvrPort, MSqlPort, MRtspPort, MNvrUser, MNvrPassword, "
           "MAuthority, MStatus, MDevType) VALUES ('127.0.0.1', " +
           testsupport::Quote(name) + ", " + std::to_string(udpPort) + ", " + std::to_string(db.port()) +
           ", 0, " + testsupport::Quote(account) + ", '', 0, 1, 0)");
    return atoi(db.Scalar("SELECT MAX(MNvrID) FROM orvclient.qmnvr").c_str());
}

// The client's context opened on the private database's "orvclient".
class ClientContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = &testsupport::TestDatabase::Shared();
        ASSERT_TRUE(db_->Running());
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        setenv("ORV_PROGRAM_DIR", program_.path().c_str(), 1);
        context_ = new clientcore::CClientContext(program_.path() + "/Logs");
        context_->DB().SetPasswordSeal(clientcore::CPasswordSeal(config_.path() + "/deskview/secret.key"));
        ASSERT_TRUE(db_->OpenConfig(context_->DB(), "orvclient"));
        ASSERT_EQ(0, db_->Truncate({"orvclient.qmuser", "orvclient.qmparam", "orvclient.qmlog"}));
    }
    void TearDown() override
    {
        delete context_;
        context_ = nullptr;
    }
    // A client user with a cheap hash of password; its id.
    int AddUser(const std::string &name, const std::string &password, int authority)
    {
        std::string stored = password.empty() ? "" : clientcore::CPasswordHash::Hash(password, 1000);
        db_->Sql("INSERT INTO orvclient.qmuser (MCmsName, MCmsPassword, MAuthority) VALUES (" +
                 testsupport::Quote(name) + ", " + testsupport::Quote(stored) + ", " + std::to_string(authority) +
                 ")");
        return atoi(Scalar("SELECT MUserID FROM orvclient.qmuser WHERE MCmsName = " + testsupport::Quote(name))
                        .c_str());
    }
    void LogIn(int id, int authority)
    {
        context_->nCmsUserID = id;
        context_->nCmsUserAuthority = authority;
    }
    std::string Scalar(const std::string &sql) { return db_->Scalar(sql); }
    std::string Param(const char *name)
    {
        return Scalar(std::string("SELECT MValue FROM orvclient.qmparam WHERE MName = '") + name + "'");
    }
    int LogRows(int function)
    {
        return atoi(Scalar("SELECT COUNT(*) FROM orvclient.qmlog WHERE MFun = " + std::to_string(function)).c_str());
    }

    testsupport::TestDatabase *db_ = nullptr;
    testsupport::TempDir config_{"uicfg"};
    testsupport::TempDir program_{"uiprog"};
    clientcore::CClientContext *context_ = nullptr;
    Boxes boxes_;
};

} // namespace uitest
