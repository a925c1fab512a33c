/*
 * A dialog that creates or edits one schedule: its name, range of days, type, triggers, actions,
 * weekly time slices and cameras. The constructor builds the controls, and Fill() then reads the
 * schedule into m_Loaded and from there into the controls. Edits stay in the controls, in the two
 * camera vectors and in m_Changes until OnOK() checks them, gathers them in a ScheduleSave and
 * hands that to SaveSchedule() in one call. m_bLoaded guards this path: without a successful read
 * nothing can be saved. After a save the server is notified and the dialog closes; after a failed
 * one it stays open and emits saveFailed.
 */
#include "CScheduleConfigDlg.h"

#include <string.h>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "CMainFrame.h"
#include "CReportCtrl.h"
#include "CTimeSliceDraw.h"
#include "CTimerShaftControl2.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// Monday to Sunday as the rows stand, with their control ids and MWeek.
struct DayPlace {
    unsigned id;
    int week;
    const char *label;
};
// Sunday is day 0 but stands last, so the place in this table and the index into m_Days differ:
// place 0 is m_Days[1], place 6 is m_Days[0].
const DayPlace kDayPlaces[7] = {{925, 1, "Mon"}, {1041, 2, "Tue"}, {1042, 3, "Wed"}, {1043, 4, "Thu"},
                                {924, 5, "Fri"},  {1045, 6, "Sat"}, {936, 0, "Sun"}};

const int kDayRowWidth = 546;
const int kDayRowHeight = 22;

// Takes digits only, but also an empty text, which OnOK() has to catch. The number of digits
// limits the length, not the value; ClampNumbers() looks after the ranges of images and duration.
QLineEdit *NumberBox(QWidget *parent, unsigned id, int digits)
{
    QLineEdit *edit = new QLineEdit(parent);
    SetCtrlId(edit, id);
    edit->setMaxLength(digits);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    edit->setFixedWidth(48);
    return edit;
}

// Leaves the field zero-terminated for a text of whatever length: 10 bytes into a field of 8 keep
// 7 and a closing zero. The size must be at least 1, or the subtraction wraps round.
void CopyField(char *field, size_t size, const std::string &text)
{
    // Clears the whole field, so no remains of a longer old text stay behind the new one.
    memset(field, 0, size);
    memcpy(field, text.data(), std::min(text.size(), size - 1));
}

} // namespace

// A negative id counts as 0, a new schedule. The controls have to exist before Fill() writes to
// them.
CScheduleConfigDlg::CScheduleConfigDlg(CMainFrame &frame, int serverId, int scheduleId, QWidget *parent)
    : QDialog(parent), m_Frame(frame), m_nServerId(serverId), m_nScheduleId(scheduleId > 0 ? scheduleId : 0),
      m_bLoaded(false), m_bScaled(false), m_bLeftFocus(true)
{
    BuildControls();
    Fill();
}

CScheduleConfigDlg::~CScheduleConfigDlg() = default;

// Creates the controls and connects them, but fills in no schedule data. The signals are chosen
// with Fill() in mind: most of them react to the user and not to values set by code.
void CScheduleConfigDlg::BuildControls()
{
    setWindowTitle("Schedule");
    QVBoxLayout *top = new QVBoxLayout(this);

    QGridLayout *head = new QGridLayout;
    m_pName = new QLineEdit(this);
    SetCtrlId(m_pName, 927);
    m_pName->setMaxLength(SCHEDULE_NAME_MAX);
    m_pEnable = MakeCtrl<QCheckBox>(this, 1053, "Enable");
    m_pFrom = new QDateEdit(this);
    SetCtrlId(m_pFrom, 1049);
    m_pTo = new QDateEdit(this);
    SetCtrlId(m_pTo, 934);
    // Both ends of the range get the same format and lower limit; setDate() pulls an earlier date
    // up to that limit.
    for (QDateEdit *d : {m_pFrom, m_pTo}) {
        d->setDisplayFormat("yyyy-MM-dd");
        d->setCalendarPopup(true);
        d->setMinimumDate(QDate(1900, 1, 1));
    }
    m_pType = new QComboBox(this);
    SetCtrlId(m_pType, 1263);
    // The order matters: position 0 is Alarm and 1 is Record, and IsAlarm() and Fill() go by the
    // position.
    m_pType->addItem(Prompt(L"600027 ", L"Alarm"));
    m_pType->addItem(Prompt(L"600028 ", L"Record"));
    head->addWidget(new QLabel("Name:", this), 0, 0);
    head->addWidget(m_pName, 0, 1);
    head->addWidget(m_pEnable, 0, 2);
    head->addWidget(new QLabel("From:", this), 1, 0);
    head->addWidget(m_pFrom, 1, 1);
    head->addWidget(new QLabel("To  :", this), 1, 2);
    head->addWidget(m_pTo, 1, 3);
    head->addWidget(new QLabel("Schedule Type:", this), 2, 0);
    head->addWidget(m_pType, 2, 1);
    top->addLayout(head);

    QHBoxLayout *triggers = new QHBoxLayout;
    m_pOrvMotion = MakeCtrl<QCheckBox>(this, 1265, "ORV Motion");
    m_pIpcAlarm = MakeCtrl<QCheckBox>(this, 1267, "IPC Alarm");
    m_pMotionIo = MakeCtrl<QCheckBox>(this, 1268, "Motion+I/O");
    m_pOrvMotion->setToolTip(Prompt(L"620019", L"Triggered from configured ORV Client motion detection."));
    m_pIpcAlarm->setToolTip(
        Prompt(L"620020", L"Triggered from IPC front-end Alarm (Motion/Audio/External Input Alarm)."));
    m_pMotionIo->setToolTip(Prompt(
        L"620021", L"Triggered when gets both front-end I/O and one of ORV motion or IPC motion signals at the same time."));
    // The casts give the braces one common pointer type, without which the loop does not compile.
    for (QWidget *w : {(QWidget *)m_pOrvMotion, (QWidget *)m_pIpcAlarm, (QWidget *)m_pMotionIo})
        triggers->addWidget(w);
    triggers->addStretch();
    top->addLayout(triggers);

    QHBoxLayout *actions = new QHBoxLayout;
    m_pCapture = MakeCtrl<QCheckBox>(this, 1068, "Capture Image");
    m_pImages = NumberBox(this, 1060, 1);
    m_pImages->setToolTip("1 ~ 5");
    m_pRecord = MakeCtrl<QCheckBox>(this, 1168, "Record");
    QLabel *pre = MakeCtrl<QLabel>(this, 1207, "Pre Record:");
    // A single digit already limits this box to 0 to 9, so it needs no clamping.
    m_pPreRecord = NumberBox(this, 1058, 1);
    pre->setToolTip("0 ~ 9");
    m_pPreRecord->setToolTip("0 ~ 9");
    QLabel *duration = MakeCtrl<QLabel>(this, 1208, "Duration:");
    m_pDuration = NumberBox(this, 1069, 4);
    duration->setToolTip("1 ~ 1800");
    m_pDuration->setToolTip("1 ~ 1800");
    m_pSmtp = MakeCtrl<QCheckBox>(this, 1171, "SMTP");
    for (QWidget *w : {(QWidget *)m_pCapture, (QWidget *)m_pImages, (QWidget *)m_pRecord, (QWidget *)pre,
                       (QWidget *)m_pPreRecord, (QWidget *)duration, (QWidget *)m_pDuration, (QWidget *)m_pSmtp})
        actions->addWidget(w);
    actions->addStretch();
    top->addLayout(actions);

    QGridLayout *days = new QGridLayout;
    days->setHorizontalSpacing(4);
    days->setVerticalSpacing(2);
    m_pRuler = new CTimerShaftControl2(this);
    SetCtrlId(m_pRuler, 935);
    // That is 586 pixels: 22 before 00:00, 546 for the day as wide as the rows below, and 18 to
    // spare on the right.
    m_pRuler->setFixedSize(kDayRowWidth + 40, 30);
    days->addWidget(m_pRuler, 0, 1);
    for (int i = 0; i < 7; ++i) {
        CTimeSliceDraw *row = new CTimeSliceDraw(this);
        SetCtrlId(row, kDayPlaces[i].id);
        row->setFixedSize(kDayRowWidth, kDayRowHeight);
        // Stored by day number, not by place, so that m_Days[week] goes with m_Loaded.week[week]
        // in Fill() and OnOK().
        m_Days[kDayPlaces[i].week] = row;
        days->addWidget(new QLabel(kDayPlaces[i].label, this), i + 1, 0);
        // The ruler's 00:00 lies 22 pixels in from its left edge.
        QHBoxLayout *place = new QHBoxLayout;
        place->setContentsMargins(22, 0, 0, 0);
        place->addWidget(row);
        place->addStretch();
        days->addLayout(place, i + 1, 1);
    }
    m_pSelectAll = MakeCtrl<QCheckBox>(this, 1066, "Select All");
    // Row 0 holds the ruler and rows 1 to 7 the days, which leaves row 8.
    days->addWidget(m_pSelectAll, 8, 1);
    top->addLayout(days);
    m_pNote = MakeCtrl<QLabel>(this, 1109, "Note: Left-click to draw the timeline and right-click to cancel again.");
    m_pNote->setStyleSheet("color: rgb(0, 102, 255)");
    top->addWidget(m_pNote);

    QHBoxLayout *cameras = new QHBoxLayout;
    m_pAvailable = new CReportCtrl(this);
    SetCtrlId(m_pAvailable, 1261);
    m_pMembers = new CReportCtrl(this);
    SetCtrlId(m_pMembers, 1262);
    m_pAvailable->InsertColumn(0, Prompt(L"600018", L"Ipc Name"), Qt::AlignLeft, 160);
    m_pAvailable->InsertColumn(1, "IP", Qt::AlignLeft, 160);
    m_pMembers->InsertColumn(0, Prompt(L"600018", L"Ipc Name"), Qt::AlignLeft, 140);
    m_pMembers->InsertColumn(1, "IP", Qt::AlignLeft, 120);
    for (CReportCtrl *list : {m_pAvailable, m_pMembers}) {
        list->SetFullRowSelect(true);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Has to be set while the lists are empty; SetEmptyText() ignores the text once there are
        // rows.
        list->SetEmptyText(Prompt(L"600020", L"There are no items yet!"));
    }
    m_pMove = MakeCtrl<QPushButton>(this, 943, ">>");
    QPushButton *addAll = MakeCtrl<QPushButton>(this, 1236, "Add All");
    QPushButton *removeAll = MakeCtrl<QPushButton>(this, 1238, "Remove All");
    QVBoxLayout *moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(m_pMove);
    moves->addWidget(addAll);
    moves->addWidget(removeAll);
    moves->addStretch();
    cameras->addWidget(m_pAvailable);
    cameras->addLayout(moves);
    cameras->addWidget(m_pMembers);
    top->addLayout(cameras);

    m_pOk = MakeCtrl<QPushButton>(this, 1, "OK");
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    top->addLayout(ButtonRow({m_pOk, cancel}));

    connect(m_pOk, &QPushButton::clicked, this, &CScheduleConfigDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pMove, &QPushButton::clicked, this, &CScheduleConfigDlg::OnMoveCameras);
    connect(addAll, &QPushButton::clicked, this, &CScheduleConfigDlg::OnAddAllCameras);
    connect(removeAll, &QPushButton::clicked, this, &CScheduleConfigDlg::OnRemoveAllCameras);
    // clicked and not toggled: when Fill() sets the tick, the loaded slices must not be replaced
    // by whole days.
    connect(m_pSelectAll, &QCheckBox::clicked, this, &CScheduleConfigDlg::OnSelectAllDays);
    // activated comes from the user's choice alone, so Fill() has to call OnTypeChanged() itself
    // after setting the type.
    connect(m_pType, QOverload<int>::of(&QComboBox::activated), this, &CScheduleConfigDlg::OnTypeChanged);
    connect(m_pMotionIo, &QCheckBox::clicked, this, &CScheduleConfigDlg::OnMotionIoClicked);
    // textChanged also fires when code sets the text, so loaded values pass through the clamping
    // as well.
    for (QLineEdit *box : {m_pImages, m_pDuration})
        connect(box, &QLineEdit::textChanged, this, &CScheduleConfigDlg::ClampNumbers);
    // Keeps the button's arrow and m_bLeftFocus in step. The other lambdas hold copies of this
    // one, since the local variable is gone once the controls are built.
    auto direction = [this](bool left) {
        m_bLeftFocus = left;
        m_pMove->setText(left ? ">>" : "<<");
    };
    connect(m_pAvailable, &QTreeWidget::itemPressed, this, [direction] { direction(true); });
    connect(m_pMembers, &QTreeWidget::itemPressed, this, [direction] { direction(false); });
    // A double click moves the list's selected rows, just as the button does after a press in that
    // list.
    connect(m_pAvailable, &QTreeWidget::itemDoubleClicked, this, [this, direction] {
        direction(true);
        OnMoveCameras();
    });
    connect(m_pMembers, &QTreeWidget::itemDoubleClicked, this, [this, direction] {
        direction(false);
        OnMoveCameras();
    });
    TranslateWindow(this, L"QMSCHEDULECFGDLG");
}

// Puts the schedule, or the defaults for a new one, into the controls. OK is switched off first
// and comes back only after a complete read, so a missing database or a failed read leaves a
// dialog that can just be cancelled.
void CScheduleConfigDlg::Fill()
{
    m_pOk->setEnabled(false);
    CServerDatabases::Handle db = m_Frame.Databases().GetServerDB(m_nServerId, 0);
    if (!db)
        return;
    std::string what;
    // Also runs for id 0, because the time slices and camera lists below are taken from m_Loaded
    // in both cases.
    if (!ReadScheduleForEdit(*db, m_nScheduleId, &m_Loaded, &what)) {
        // Saving now would write over what could not be read.
        m_pNote->setText(QString("The schedule could not be read (%1 failed); it cannot be saved now.")
                             .arg(QString::fromStdString(what)));
        m_pNote->setStyleSheet("color: rgb(200, 0, 0)");
        return;
    }
    m_bLoaded = true;
    m_pOk->setEnabled(true);
    const QDate today = QDate::currentDate();
    if (m_nScheduleId == 0) {
        // The callback calls a name taken when the database finds an id of 1 or more for it.
        m_pName->setText(QString::fromStdString(NewScheduleName([&db](const std::string &name) {
            return db->DBGetScheduleIDByName(name.c_str()) >= 1;
        })));
        m_pType->setCurrentIndex(0);
        m_pImages->setText("1");
        m_pDuration->setText("15");
        m_pPreRecord->setText("0");
        m_pEnable->setChecked(true);
        m_pFrom->setDate(today);
        m_pTo->setDate(today.addYears(100));
    } else {
        const ScheduleInfo &row = m_Loaded.row;
        m_pName->setText(QString::fromUtf8(row.MScheduleName));
        m_pType->setCurrentIndex(row.MAlarmOrRcd != 0 ? 1 : 0);
        m_pEnable->setChecked(row.MEnable != 0);
        // Unpacks the two stored numbers into single ticks; OnOK() packs them again with
        // TriggerValue() and ActionValue().
        ScheduleChecks c = ChecksOf(m_Loaded.event.MTriggerValue, m_Loaded.event.MActionValue);
        m_pMotionIo->setChecked(c.motionIo);
        m_pIpcAlarm->setChecked(c.ipcAlarm);
        m_pOrvMotion->setChecked(c.orvMotion);
        m_pSmtp->setChecked(c.smtp);
        m_pRecord->setChecked(c.record);
        m_pCapture->setChecked(c.capture);
        m_pImages->setText(QString::number(m_Loaded.action.MImageNum));
        m_pDuration->setText(QString::number(m_Loaded.action.MFileDuration));
        m_pPreRecord->setText(QString::number(m_Loaded.action.MFilePreSave));
        QDate from = RangeDate(row.MRangeStart);
        QDate to = RangeDate(row.MRangeStop);
        if (!from.isValid() || !to.isValid()) {
            m_pNote->setText("The stored range of days is no date: today is shown, and written only on OK.");
            m_pNote->setStyleSheet("color: rgb(200, 0, 0)");
        }
        // Each end falls back to today by itself, so one readable date is kept even when the other
        // is not.
        m_pFrom->setDate(from.isValid() ? from : today);
        m_pTo->setDate(to.isValid() ? to : today);
    }
    // Greys the controls to suit the type and passes it on to the day rows, since
    // setCurrentIndex() triggered nothing.
    OnTypeChanged();
    for (int week = 0; week < 7; ++week)
        m_Days[week]->SetSlices(m_Loaded.week[week]);
    // A new schedule starts unticked; an existing one is ticked when its whole week is covered.
    m_pSelectAll->setChecked(m_nScheduleId > 0 && WholeWeekSelected(m_Loaded.week));
    // Working copies: moving cameras changes these two vectors, while m_Loaded stays as it was
    // read.
    m_AvailableRows = m_Loaded.available;
    m_MemberRows = m_Loaded.members;
    FillCameraList(m_pAvailable, m_AvailableRows);
    FillCameraList(m_pMembers, m_MemberRows);
    // Also called by hand, because setChecked() emits no clicked. It clears the two separate
    // triggers if Motion+I/O was loaded as ticked.
    OnMotionIoClicked();
}

// A show event comes again whenever a hidden dialog reappears; the flag limits InitScale() to the
// first one.
void CScheduleConfigDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_bScaled) {
        m_bScaled = true;
        m_pRuler->InitScale();
    }
}

// Rebuilds the list in the order of the vector, because MoveRows() uses a row number as the index
// of the camera. A selection is lost with the old rows.
void CScheduleConfigDlg::FillCameraList(CReportCtrl *list, const std::vector<IpcDevInfo> &cameras)
{
    list->DeleteAllItems();
    for (size_t i = 0; i < cameras.size(); ++i) {
        int row = list->InsertItem(list->GetItemCount(), QString::fromUtf8(cameras[i].MIPCName));
        list->SetItemText(row, 1, QString::fromUtf8(cameras[i].MIPCIP));
    }
}

// Moves cameras between the two vectors and notes each move in m_Changes, with remove 0 for
// joining the schedule and 1 for leaving it. The lists must be different ones: otherwise src and
// dst are the same vector, which would grow while the loop runs over it.
void CScheduleConfigDlg::MoveRows(CReportCtrl *from, CReportCtrl *to, int remove, bool all)
{
    std::vector<IpcDevInfo> &src = from == m_pAvailable ? m_AvailableRows : m_MemberRows;
    std::vector<IpcDevInfo> &dst = to == m_pAvailable ? m_AvailableRows : m_MemberRows;
    std::vector<IpcDevInfo> kept;
    for (int i = 0; i < (int)src.size(); ++i) {
        if (all || from->IsItemSelected(i)) {
            dst.push_back(src[i]);
            // Moves are added up, not cancelled out: camera 7 put in and taken out again leaves
            // {7, 0} and then {7, 1}, in that order.
            m_Changes.push_back({src[i].MIPCID, remove});
        } else {
            kept.push_back(src[i]);
        }
    }
    src = kept;
    // Refilled only after the loop, which still needs the selection of the old rows.
    FillCameraList(m_pAvailable, m_AvailableRows);
    FillCameraList(m_pMembers, m_MemberRows);
}

void CScheduleConfigDlg::OnMoveCameras()
{
    if (m_bLeftFocus)
        MoveRows(m_pAvailable, m_pMembers, 0, false);
    else
        MoveRows(m_pMembers, m_pAvailable, 1, false);
}

void CScheduleConfigDlg::OnAddAllCameras()
{
    MoveRows(m_pAvailable, m_pMembers, 0, true);
}

void CScheduleConfigDlg::OnRemoveAllCameras()
{
    MoveRows(m_pMembers, m_pAvailable, 1, true);
}

// Adds or removes the span from 0 to SECONDS_PER_DAY on all seven days. The result stays in the
// day rows until OnOK() reads their slices.
void CScheduleConfigDlg::OnSelectAllDays()
{
    for (CTimeSliceDraw *day : m_Days) {
        if (m_pSelectAll->isChecked())
            day->AddSlice({0, SECONDS_PER_DAY, SECONDS_PER_DAY});
        else
            day->RemoveSlice({0, SECONDS_PER_DAY, SECONDS_PER_DAY});
    }
}

// Goes by position because the entry's text is translated.
bool CScheduleConfigDlg::IsAlarm() const
{
    return m_pType->currentIndex() == 0;
}

// The trigger and action controls apply to alarm schedules, so they are greyed for Record. Their
// ticks and numbers are kept and are there again when the type goes back to Alarm.
void CScheduleConfigDlg::OnTypeChanged()
{
    const bool alarm = IsAlarm();
    for (QWidget *w : {(QWidget *)m_pMotionIo, (QWidget *)m_pCapture, (QWidget *)m_pRecord, (QWidget *)m_pSmtp,
                       (QWidget *)m_pImages, (QWidget *)m_pPreRecord, (QWidget *)m_pDuration})
        w->setEnabled(alarm);
    // The same condition as in OnMotionIoClicked(); the two have to be changed together.
    m_pOrvMotion->setEnabled(alarm && !m_pMotionIo->isChecked());
    m_pIpcAlarm->setEnabled(alarm && !m_pMotionIo->isChecked());
    for (CTimeSliceDraw *day : m_Days)
        day->SetType(alarm ? 0 : 1);
}

// Motion+I/O excludes the two separate triggers, which lose their ticks and are greyed. Unticking
// it makes them available again but does not bring the old ticks back.
void CScheduleConfigDlg::OnMotionIoClicked()
{
    if (m_pMotionIo->isChecked()) {
        m_pOrvMotion->setChecked(false);
        m_pIpcAlarm->setChecked(false);
    }
    const bool free = !m_pMotionIo->isChecked() && IsAlarm();
    m_pOrvMotion->setEnabled(free);
    m_pIpcAlarm->setEnabled(free);
}

// Writes a text back only if clamping changed it. setText() fires textChanged and so leads here
// again, and the comparison is what ends that round; it also spares the cursor while valid digits
// are typed.
void CScheduleConfigDlg::ClampNumbers()
{
    const std::string images = ClampImagesText(m_pImages->text().toStdString());
    if (images != m_pImages->text().toStdString())
        m_pImages->setText(QString::fromStdString(images));
    const std::string duration = ClampDurationText(m_pDuration->text().toStdString());
    if (duration != m_pDuration->text().toStdString())
        m_pDuration->setText(QString::fromStdString(duration));
}

// Checks the input from the cheapest test to the database lookup and the dates, and leaves the
// dialog open at the first problem. Nothing is written before SaveSchedule().
void CScheduleConfigDlg::OnOK()
{
    CServerDatabases::Handle db = m_Frame.Databases().GetServerDB(m_nServerId, 0);
    if (!db || !m_bLoaded)
        return;
    const std::string name = TrimName(m_pName->text().toStdString());
    if (name.empty()) {
        ShowPromptBox(this, L"600037", L"The schedule name can not be blank!", nullptr, nullptr, BOX_OK);
        return;
    }
    // The input box limits characters, but the field holds UTF-8 bytes, and a character can take
    // several. Using >= keeps one byte for the closing zero.
    if (name.size() >= sizeof(((ScheduleInfo *)0)->MScheduleName)) {
        ShowTextBox(this, "", "The schedule name is too long.", QString(), BOX_OK);
        return;
    }
    // Starts as Failed, so an unread table is not mistaken for a free name.
    DBReadStatus status = DBReadStatus::Failed;
    const int found = db->DBGetScheduleIDByName(name.c_str(), &status);
    if (status == DBReadStatus::Failed) {
        ShowTextBox(this, "", "The schedule names could not be read; nothing was saved.", QString(), BOX_OK);
        return;
    }
    // The schedule's own id goes along because, when editing, the name found may be its own.
    if (ScheduleNameTaken(found, m_nScheduleId)) {
        ShowPromptBox(this, L"600125", L"Schedule name already exists!", L"600121", L"Warnning", BOX_OK);
        return;
    }
    // Equal dates pass and give a range of a single day.
    if (m_pFrom->date() > m_pTo->date()) {
        ShowPromptBox(this, L"600023", L"Valid deadline is more less than start line!", nullptr, nullptr, BOX_OK);
        return;
    }
    const bool alarm = IsAlarm();
    // The number boxes matter for an alarm alone. An empty one gets the focus without a message;
    // for Record an empty text simply becomes 0 in toInt().
    if (alarm) {
        for (QLineEdit *box : {m_pImages, m_pPreRecord, m_pDuration}) {
            if (box->text().isEmpty()) {
                box->setFocus();
                return;
            }
        }
    }
    ScheduleSave save;
    // Starts from the row that was read, so fields without a control in this dialog keep their
    // stored values.
    save.row = m_Loaded.row;
    save.row.MScheduleID = m_nScheduleId;
    CopyField(save.row.MScheduleName, sizeof save.row.MScheduleName, name);
    CopyField(save.row.MRangeStart, sizeof save.row.MRangeStart, RangeStartText(m_pFrom->date()));
    CopyField(save.row.MRangeStop, sizeof save.row.MRangeStop, RangeStopText(m_pTo->date()));
    save.row.MEnable = m_pEnable->isChecked() ? 1 : 0;
    save.row.MAlarmOrRcd = alarm ? 0 : 1;
    save.alarm = alarm;
    ScheduleChecks c = {m_pIpcAlarm->isChecked(), m_pOrvMotion->isChecked(), m_pMotionIo->isChecked(),
                        m_pCapture->isChecked(), m_pRecord->isChecked(), m_pSmtp->isChecked()};
    save.event = {0, TriggerValue(c), ActionValue(c)};
    save.action = {0, 0, 2, m_pImages->text().toInt(), m_pDuration->text().toInt(), m_pPreRecord->text().toInt()};
    save.cameraChanges = m_Changes;
    // Filled in day order with Sunday first, so position and day number agree.
    for (int week = 0; week < 7; ++week)
        save.week.push_back(m_Days[week]->Slices());
    std::string what;
    // Gives the id of the saved schedule; 0 or less means failure, with what naming the write that
    // failed.
    const int id = SaveSchedule(*db, save, &what);
    if (id <= 0) {
        ShowTextBox(this, "",
                    QString("The schedule could not be saved: writing %1 failed. Nothing was changed.")
                        .arg(QString::fromStdString(what)),
                    QString(), BOX_OK);
        // Lets the owner reload its list while this dialog stays open. m_Changes is kept, so OK
        // can be tried again with the same camera moves.
        emit saveFailed();
        return;
    }
    m_nScheduleId = id;
    m_Changes.clear();
    // Sent only after the save has succeeded, so the server is not told of a change that was not
    // stored.
    m_Frame.Link().SendScheduleChangedMsgToServer(m_nServerId);
    m_Frame.Link().SendAlarmChangedMsgToServer(m_nServerId);
    // Ends exec() with Accepted, on which CScheduleCfg reloads its list.
    accept();
}

} // namespace clientui
