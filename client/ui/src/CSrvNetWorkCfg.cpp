/*
 * Shows a server's mail and DDNS settings, writes them back to that server's database and runs a
 * test mail. Load fills the controls that BuildControls made and keeps the values read in
 * m_Stored; edits reach the host through Changed, and Save checks, writes and then refreshes
 * m_Stored. OnTest saves first, asks the server to send a mail and then polls a database parameter
 * for the result until EndTest. m_bLoaded must be set before Save will write, and m_bFilling keeps
 * Load's own changes from counting as edits.
 */
#include "CSrvNetWorkCfg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "CMainFrame.h"
#include "ClientDebugPrint.h"
#include "DdnsProviders.h"
#include "SrvCfgHost.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// Milliseconds between two looks at m_Timers; the test's own tick is SMTP_TEST_TICK_MS.
const int kPollMs = 50;
// Counted as QString counts, in UTF-16 units, so a character outside the basic plane uses two of
// them.
const int kMailBodyChars = 128;

QLineEdit *Edit(QWidget *parent, unsigned id, int maxLength, bool masked = false)
{
    QLineEdit *e = new QLineEdit(parent);
    SetCtrlId(e, id);
    e->setMaxLength(maxLength);
    if (masked)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// Returns the text untrimmed. Save trims the server, port and address fields itself and takes the
// passwords, host name, DDNS user and hash as typed.
std::string Text(const QLineEdit *e)
{
    return e->text().toStdString();
}

// A stored secret is never put back into its field.
void ShowSecret(QLineEdit *e, const std::string &stored)
{
    // Clearing from code sends no textEdited, so the password's edited flag is not raised. The
    // placeholder is the only sign that a password is stored.
    e->clear();
    e->setPlaceholderText(stored.empty() ? QString() : QString("(unchanged)"));
}

} // namespace

CSrvNetWorkCfg::CSrvNetWorkCfg(CMainFrame &frame, int serverId, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_nServerId(serverId)
{
    // The controls and their connections must exist before Load, which fills them and relies on
    // m_bFilling to silence the signals it causes.
    BuildControls();
    TranslateWindow(this, L"NETWORKCFGDLG");
    Load();
    m_Poll.setInterval(kPollMs);
    connect(&m_Poll, &QTimer::timeout, this, &CSrvNetWorkCfg::PollTimers);
}

CSrvNetWorkCfg::~CSrvNetWorkCfg()
{
    // A running test is abandoned with the page.
    m_Poll.stop();
    // A page destroyed during a test still has its wait cursor on the application's stack, and
    // nothing else would take it off.
    if (m_bCursor)
        QApplication::restoreOverrideCursor();
}

void CSrvNetWorkCfg::BuildControls()
{
    QVBoxLayout *top = new QVBoxLayout(this);
    QGroupBox *mail = new QGroupBox(Prompt(L"700001", L"E-mail"), this);
    QFormLayout *mf = new QFormLayout(mail);
    m_pSmtpServer = Edit(mail, IDC_NET_SMTP_SERVER, 63);
    mf->addRow(Prompt(L"700002", L"SMTP Server:"), m_pSmtpServer);
    m_pSmtpPort = Edit(mail, IDC_NET_SMTP_PORT, 7);
    m_pSmtpPort->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_pSmtpPort));
    mf->addRow(Prompt(L"700003", L"SMTP Port:"), m_pSmtpPort);
    m_pSender = Edit(mail, IDC_NET_SENDER, 63);
    mf->addRow(Prompt(L"700004", L"SMTP Sender:"), m_pSender);
    m_pSenderPwd = Edit(mail, IDC_NET_SENDER_PWD, 32, true);
    mf->addRow(Prompt(L"700005", L"Password:"), m_pSenderPwd);
    m_pReceivers = Edit(mail, IDC_NET_RECEIVERS, 256);
    mf->addRow(Prompt(L"700013", L"SMTP Reciever:"), m_pReceivers);
    m_pBody = new QPlainTextEdit(mail);
    SetCtrlId(m_pBody, IDC_NET_MAIL_BODY);
    mf->addRow(Prompt(L"700014", L"SMTP Context:"), m_pBody);
    m_pSsl = MakeCtrl<QCheckBox>(mail, IDC_NET_SSL, "SSL");
    m_pTls = MakeCtrl<QCheckBox>(mail, IDC_NET_TLS, "TLS");
    m_pPicture = MakeCtrl<QCheckBox>(mail, IDC_NET_PICTURE, Prompt(L"700015", L"Picture"));
    m_pVideo = MakeCtrl<QCheckBox>(mail, IDC_NET_VIDEO, Prompt(L"700016", L"Video"));
    QHBoxLayout *ticks = new QHBoxLayout;
    for (QWidget *w : {m_pSsl, m_pTls, m_pPicture, m_pVideo})
        ticks->addWidget(w);
    mf->addRow(ticks);
    m_pTest = MakeCtrl<QPushButton>(mail, IDC_NET_TEST, Prompt(L"700017", L"Test"));
    mf->addRow(ButtonRow({m_pTest}));
    top->addWidget(mail);

    QGroupBox *ddns = new QGroupBox("DDNS", this);
    QFormLayout *df = new QFormLayout(ddns);
    m_pDdnsOn = MakeCtrl<QCheckBox>(ddns, IDC_NET_DDNS_ON, Prompt(L"700018", L"Enable DDNS"));
    df->addRow(m_pDdnsOn);
    m_pDdnsServer = new QComboBox(ddns);
    SetCtrlId(m_pDdnsServer, IDC_NET_DDNS_SERVER);
    // The position in the list has a meaning: ShowDdnsState compares it with kDdnsHashProvider and
    // Load sets it from DdnsProviderIndex. Sorting or inserting entries here alone would break
    // both.
    for (const char *p : kDdnsProviders)
        m_pDdnsServer->addItem(p);
    df->addRow(Prompt(L"700019", L"Server Name:"), m_pDdnsServer);
    m_pHostName = Edit(ddns, IDC_NET_HOST_NAME, 64);
    df->addRow(Prompt(L"700020", L"Host Name:"), m_pHostName);
    m_pDdnsUser = Edit(ddns, IDC_NET_DDNS_USER, 64);
    df->addRow(Prompt(L"700021", L"User Name:"), m_pDdnsUser);
    m_pDdnsPwd = Edit(ddns, IDC_NET_DDNS_PWD, 32, true);
    df->addRow(Prompt(L"700005", L"Password:"), m_pDdnsPwd);
    m_pHash = Edit(ddns, IDC_NET_DDNS_HASH, 255);
    // Made as a widget of its own, and not as a row text, so that ShowDdnsState can hide it
    // together with the field.
    m_pHashLabel = MakeCtrl<QLabel>(ddns, IDC_NET_HASH_LABEL, Prompt(L"700022", L"Hash:"));
    df->addRow(m_pHashLabel, m_pHash);
    top->addWidget(ddns);
    QLabel *note = MakeCtrl<QLabel>(this, IDC_NET_NOTE,
                                    Prompt(L"900205", L"Count of pictures and record length can be edited in schedule "
                                                      L"Configuration!"));
    note->setStyleSheet("color: palette(highlighted-text); background: palette(highlight);");
    top->addWidget(note);

    // textEdited comes only from the user, so setText in Load does not trigger it. The check
    // boxes, the combo box and the mail text send their signals for changes from code too; for
    // those Changed looks at m_bFilling.
    for (QLineEdit *e : {m_pSmtpServer, m_pSmtpPort, m_pSender, m_pReceivers, m_pHostName, m_pDdnsUser, m_pHash})
        connect(e, &QLineEdit::textEdited, this, &CSrvNetWorkCfg::Changed);
    // A password field is blank after loading, so its text cannot show whether the user touched
    // it. This flag does, and Save hands it to KeptSecret.
    connect(m_pSenderPwd, &QLineEdit::textEdited, this, [this] {
        m_bSenderPwdEdited = true;
        Changed();
    });
    connect(m_pDdnsPwd, &QLineEdit::textEdited, this, [this] {
        m_bDdnsPwdEdited = true;
        Changed();
    });
    connect(m_pBody, &QPlainTextEdit::textChanged, this, [this] {
        // The field's limit, as a line edit's maximum length holds it: typing
        // beyond it is undone. A longer stored text (the column holds more)
        // is shown and kept whole, never cut.
        QString t = m_pBody->toPlainText();
        // With 120 characters present, pasting 20 gives 140, over 128, and the old 120 return. A
        // stored text of 200 is already over the limit, so edits to it pass; once it has been cut
        // to 128 or fewer, the limit holds again.
        if (!m_bFilling && t.size() > kMailBodyChars && m_LastBody.size() <= kMailBodyChars &&
            t.size() > m_LastBody.size()) {
            // Without the blocker, putting the old text back would send textChanged and enter this
            // handler again.
            QSignalBlocker quiet(m_pBody);
            m_pBody->setPlainText(m_LastBody);
            // setPlainText leaves the cursor at the start, so the user would go on typing in front
            // of the text.
            m_pBody->moveCursor(QTextCursor::End);
            return;
        }
        // Also recorded while Load fills the field; that is how a long stored text is recognised
        // at the next edit.
        m_LastBody = t;
        Changed();
    });
    // SSL and TLS exclude each other, though both may be off. Clearing the other box runs its
    // handler with false, which clears nothing further, so the two cannot call each other
    // endlessly.
    connect(m_pSsl, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_pTls->setChecked(false);
        Changed();
    });
    connect(m_pTls, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_pSsl->setChecked(false);
        Changed();
    });
    for (QCheckBox *b : {m_pPicture, m_pVideo})
        connect(b, &QCheckBox::toggled, this, &CSrvNetWorkCfg::Changed);
    connect(m_pDdnsOn, &QCheckBox::toggled, this, [this] {
        ShowDdnsState();
        Changed();
    });
    connect(m_pDdnsServer, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        ShowDdnsState();
        Changed();
    });
    connect(m_pTest, &QPushButton::clicked, this, &CSrvNetWorkCfg::OnTest);
}

// Fields are disabled while DDNS is off, and the hash row is hidden unless its provider is chosen.
// Neither clears any text, and Save still writes what the fields hold.
void CSrvNetWorkCfg::ShowDdnsState()
{
    bool on = m_pDdnsOn->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_pDdnsServer, m_pHostName, m_pDdnsUser, m_pDdnsPwd, m_pHash})
        w->setEnabled(on);
    bool hash = m_pDdnsServer->currentIndex() == kDdnsHashProvider;
    m_pHash->setVisible(hash);
    m_pHashLabel->setVisible(hash);
}

void CSrvNetWorkCfg::keyPressEvent(QKeyEvent *event)
{
    // Enter and Escape would close the hosting page; the mail text takes
    // Enter itself before it gets here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Filling the page is not an edit, and the page can work without a host.
void CSrvNetWorkCfg::Changed()
{
    if (!m_bFilling && m_pHost)
        m_pHost->EnableApply(true);
}

// On either failure the page is disabled and m_bLoaded stays false, so that Save cannot write
// empty controls over the server's settings.
void CSrvNetWorkCfg::Load()
{
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 1);
    if (!db) {
        setEnabled(false);
        return;
    }
    if (ReadSrvNetWork(*db, &m_Stored) != 0) {
        ClientDebugPrint(1, "network settings: the settings of server %d cannot be read", m_nServerId);
        ShowTextBox(this, "", "The server's mail and DDNS settings cannot be read; nothing will be saved.",
                    Prompt(L"600121", L"Warnning"), BOX_OK);
        setEnabled(false);
        return;
    }
    m_bLoaded = true;
    // Covers everything down to the end of the method, because setPlainText, setChecked and
    // setCurrentIndex send the signals that lead to Changed.
    m_bFilling = true;
    const SrvNetWorkSettings &s = m_Stored;
    m_pSmtpServer->setText(QString::fromStdString(s.smtpServer));
    m_pSmtpPort->setText(QString::fromStdString(s.smtpPort));
    m_pSender->setText(QString::fromStdString(s.senderAddr));
    ShowSecret(m_pSenderPwd, s.senderPwd);
    m_pReceivers->setText(QString::fromStdString(s.receivers));
    m_pBody->setPlainText(QString::fromStdString(s.mailBody));
    // The stored number 1 ticks SSL and 2 ticks TLS; any other value leaves both off.
    m_pSsl->setChecked(s.encryption == 1);
    m_pTls->setChecked(s.encryption == 2);
    bool picture = false, video = false;
    AttachmentTicks(s.attachment, &picture, &video);
    m_pPicture->setChecked(picture);
    m_pVideo->setChecked(video);
    m_pDdnsOn->setChecked(s.ddnsOn != 0);
    m_pDdnsServer->setCurrentIndex(DdnsProviderIndex(s.ddnsServer));
    m_pHostName->setText(QString::fromStdString(s.hostName));
    m_pDdnsUser->setText(QString::fromStdString(s.ddnsUser));
    ShowSecret(m_pDdnsPwd, s.ddnsPwd);
    m_pHash->setText(QString::fromStdString(s.ddnsHash));
    // Called directly because the signals fire only on a change: a stored DDNS state equal to the
    // box's initial one would leave the fields unadjusted.
    ShowDdnsState();
    m_bFilling = false;
}

// Tells the user why the save stopped, then clears the host's save mark so that the host does not
// take the page as saved.
void CSrvNetWorkCfg::Refuse(const QString &text)
{
    ShowTextBox(this, "", text, Prompt(L"600121", L"Warnning"), BOX_OK);
    if (m_pHost)
        m_pHost->ClearSaveOk();
}

// Returns 1 only after the settings are written and 0 on each refusal. All checks come before the
// write, and m_Stored and the edited flags change only after it, so a refused save leaves the page
// as the user had it.
int CSrvNetWorkCfg::Save()
{
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 0);
    if (!db || !m_bLoaded) {
        if (m_pHost)
            m_pHost->ClearSaveOk();
        return 0;
    }
    AddressFault fault = CheckMailAddresses(Text(m_pSender), Text(m_pReceivers));
    if (fault.kind != AddressFault::None) {
        QString what = fault.kind == AddressFault::Sender
                           ? Prompt(L"700006", L"Format of sender's email address")
                           : Prompt(L"700008", L"Format of receiver's email address");
        Refuse(QString("%1(%2) %3")
                   .arg(what, QString::fromStdString(fault.text), Prompt(L"700007", L"is wrong!")));
        return 0;
    }
    SrvNetWorkSettings s;
    s.smtpServer = m_pSmtpServer->text().trimmed().toStdString();
    s.smtpPort = m_pSmtpPort->text().trimmed().toStdString();
    s.senderAddr = m_pSender->text().trimmed().toStdString();
    // Takes the typed text, the edited flag and the old password together, since a blank field
    // alone may mean "unchanged" or "cleared".
    s.senderPwd = KeptSecret(Text(m_pSenderPwd), m_bSenderPwdEdited, m_Stored.senderPwd);
    s.encryption = EncryptionOf(m_pSsl->isChecked(), m_pTls->isChecked());
    s.receivers = m_pReceivers->text().trimmed().toStdString();
    s.attachment = AttachmentOf(m_pPicture->isChecked(), m_pVideo->isChecked());
    s.mailBody = m_pBody->toPlainText().toStdString();
    s.ddnsOn = m_pDdnsOn->isChecked() ? 1 : 0;
    // With no provider selected the index is -1 and an empty name is stored.
    s.ddnsServer = m_pDdnsServer->currentIndex() >= 0 ? m_pDdnsServer->currentText().toStdString() : "";
    s.hostName = Text(m_pHostName);
    s.ddnsUser = Text(m_pDdnsUser);
    s.ddnsPwd = KeptSecret(Text(m_pDdnsPwd), m_bDdnsPwdEdited, m_Stored.ddnsPwd);
    s.ddnsHash = Text(m_pHash);
    bool tooLong = false;
    // An empty name means that no field was refused; otherwise tooLong selects which of the two
    // messages fits.
    std::string field = RefusedNetWorkField(s, &tooLong);
    if (!field.empty()) {
        Refuse(tooLong ? QString("%1: the text is too long to be stored.").arg(QString::fromStdString(field))
                       : QString("%1: quotes, backslashes and control characters cannot be used.")
                             .arg(QString::fromStdString(field)));
        return 0;
    }
    if (WriteSrvNetWork(*db, s) != 0) {
        Refuse("The mail and DDNS settings could not be saved; they are as they were.");
        return 0;
    }
    // The next save takes untouched passwords from m_Stored, so it has to hold what was just
    // written. If it kept the old copy, a changed password would be replaced by the earlier one at
    // the following save.
    m_Stored = s;
    m_bSenderPwdEdited = m_bDdnsPwdEdited = false;
    ShowSecret(m_pSenderPwd, s.senderPwd);
    ShowSecret(m_pDdnsPwd, s.ddnsPwd);
    // Sent after every successful save, even when only mail settings were changed.
    m_Frame.Link().SendDdnsChangedMsgToServer(m_nServerId);
    return 1;
}

// Writes -1 over any earlier result before the server is asked, so that an old result is not read
// as the answer to this test. Done after the request, the same write could wipe out the new
// result.
void CSrvNetWorkCfg::OnTest()
{
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 0);
    if (!db || TestRunning())
        return;
    // The server's own key: written outside any transaction.
    db->DBSetParamInt("MSmtpTest", -1);
    // The page is saved first, so the server's database holds the settings on show when the test
    // is requested. If the save is refused, no test starts.
    if (Save() != 1)
        return;
    m_Frame.Link().SendSmtpTestMsgToServer(m_nServerId);
    // The poll state is reset before the timers start, so the first tick counts from the
    // beginning.
    m_TestPoll.Start();
    m_Timers.Start(SMTP_TEST_TIMER, SMTP_TEST_TICK_MS);
    m_Poll.start();
    if (!m_bCursor) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_bCursor = true;
    }
}

void CSrvNetWorkCfg::PollTimers()
{
    for (int id : m_Timers.Poll())
        if (id == SMTP_TEST_TIMER)
            OnTestTick();
}

void CSrvNetWorkCfg::OnTestTick()
{
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 0);
    int value = 0;
    // A missing database or a failed read does not end the test by itself; it is passed on as "not
    // read", and m_TestPoll decides whether to go on waiting.
    bool read = db && db->DBGetParamInt("MSmtpTest", &value) == 0;
    MailTestPoll::Result r = m_TestPoll.Tick(read, value);
    if (r == MailTestPoll::Waiting)
        return;
    // Ends the test before a box opens, so that the wait cursor is gone and no further tick can
    // bring up a second box.
    EndTest();
    if (r == MailTestPoll::Success)
        ShowPromptBox(this, L"700012", L"Success!", nullptr, nullptr, BOX_OK);
    else
        ShowTextBox(this, "700009",
                    QString("%1\n\n %2\n %3")
                        .arg(Prompt(L"700009", L"Some error occurs when sending E-mail. Please check the followings:"),
                             Prompt(L"700010", L"1. Please kindly check the SMTP information is all correct."),
                             Prompt(L"700011", L"2. Please confirm the server has been connected to the internet.")),
                    QString(), BOX_OK);
}

void CSrvNetWorkCfg::EndTest()
{
    m_Timers.Kill(SMTP_TEST_TIMER);
    m_Poll.stop();
    // Resetting the flag keeps the destructor from taking a cursor off the stack a second time.
    if (m_bCursor) {
        QApplication::restoreOverrideCursor();
        m_bCursor = false;
    }
}

} // namespace clientui
