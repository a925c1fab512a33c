// The live toolbar: its buttons at their places sending their commands, the
// storage warning placed only on a bar of 1100 pixels or more, the load bars
// from /proc fixtures with their clamps, kept in full screen, and the
// carousel's tip by its state.
#include <sys/stat.h>
#include <unistd.h>

#include <QProgressBar>
#include <QSignalSpy>

#include "CCVButton.h"
#include "CCVStatic.h"
#include "CToolbarDlg.h"
#include "ClientIcons.h"
#include "UiTestSupport.h"

using namespace clientui;

namespace {

// Feeds CToolbarDlg with written copies of the two /proc files and checks its buttons, warning
// text, load bars, tips and painted band. Stat and MemInfo build the file texts, the fixture
// writes them and hands their paths to the bar, and a test rewrites them before calling
// OnLoadTimer itself. Flags in context_ such as bFullScreen and bCarouselRunning are shared with
// the bar, so the tests set them directly and put them back.
std::string Stat(long user, long idle)
{
    // In /proc/stat the first number is user time and the fourth is idle time, both running
    // totals. The cpu0 line carries other numbers, so a parser that took it for the total would
    // show.
    return "cpu  " + std::to_string(user) + " 0 0 " + std::to_string(idle) + " 0 0 0 0 0 0\ncpu0 1 0 0 1 0 0 0 0 0 0\n";
}

std::string MemInfo(long total, long available)
{
    // MemFree is kept at 1 kB so that it cannot pass for MemAvailable: with 1000 total and 500
    // available the load is 50 %, while MemFree would give 99 %.
    return "MemTotal:       " + std::to_string(total) + " kB\nMemFree:        1 kB\nMemAvailable:   " +
           std::to_string(available) + " kB\n";
}

class Toolbar : public uitest::ClientContextTest {
protected:
    void SetUp() override
    {
        ClientContextTest::SetUp();
        // Both files exist before the bar is built on their paths.
        Write(stat_, Stat(100, 100));
        Write(mem_, MemInfo(1000, 500));
        bar_.reset(new CToolbarDlg(nullptr, stat_, mem_));
        // With the bar's own timer stopped, the files are sampled when a test calls OnLoadTimer. A
        // tick between Write and that call would use up the CPU difference.
        bar_->LoadTimer()->stop();
        bar_->resize(1400, TOOLBAR_HEIGHT);
        bar_->show();
        uitest::Pump();
    }
    void TearDown() override
    {
        // The bar goes before the base class tears the context down; left to the destructor, it
        // would outlive that step.
        bar_.reset();
        ClientContextTest::TearDown();
    }
    void Write(const std::string &path, const std::string &text)
    {
        FILE *f = fopen(path.c_str(), "w");
        // ASSERT returns from Write alone, so the caller runs on after a failed open, with the
        // test marked as failed.
        ASSERT_NE(nullptr, f);
        fputs(text.c_str(), f);
        fclose(f);
    }
    // Declared before stat_ and mem_, whose initialisers call proc_.path(); members are
    // initialised in the order of declaration.
    testsupport::TempDir proc_{"proc"};
    std::string stat_ = proc_.path() + "/stat";
    std::string mem_ = proc_.path() + "/meminfo";
    std::unique_ptr<CToolbarDlg> bar_;
};

TEST_F(Toolbar, ButtonsSitAtTheirPlacesAndSendTheirCommands)
{
    // The visible buttons stand 47 pixels apart starting at x 2: the fifteenth is at 2 + 14 * 47 =
    // 660. Hidden buttons take no place but must still exist as controls.
    struct Case {
        int id;
        int x;   // -1: hidden
    } cases[] = {
        {IDC_TB_LOCK, 2},       {IDC_TB_PANE_TOOLBAR, 49}, {IDC_TB_FULLSCREEN, 96}, {IDC_TB_1, 143},
        {IDC_TB_4, 190},        {IDC_TB_6, 237},           {IDC_TB_9, 284},         {IDC_TB_13, 331},
        {IDC_TB_16, 378},       {IDC_TB_MORE, 425},        {IDC_TB_SYNC, 472},      {IDC_TB_LAST_PAGE, 519},
        {IDC_TB_NEXT_PAGE, 566}, {IDC_TB_CAROUSEL, 613},   {IDC_TB_SAVE_VIEW, 660}, {IDC_TB_2, -1},
        {IDC_TB_36, -1},        {IDC_TB_PTZ, -1},          {IDC_TB_SPARE, -1},
    };
    QSignalSpy commands(bar_.get(), &CToolbarDlg::Command);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        CCVButton *button = uitest::Ctrl<CCVButton>(bar_.get(), c.id);
        ASSERT_NE(nullptr, button);
        if (c.x < 0) {
            EXPECT_FALSE(button->isVisible());
            continue;
        }
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(QPoint(c.x, 1), button->pos());
        button->click();
        ASSERT_FALSE(commands.isEmpty());
        // takeLast removes the signal again, so a button that sends nothing finds the spy empty at
        // the ASSERT above.
        EXPECT_EQ(c.id, commands.takeLast().at(0).toInt());
    }
    EXPECT_EQ(TOOLBAR_HEIGHT, bar_->height());
    EXPECT_EQ(QString("Display play toolbar"), bar_->Button(IDC_TB_PANE_TOOLBAR)->toolTip());
    EXPECT_EQ(QString("16"), bar_->Button(IDC_TB_16)->toolTip());
}

TEST_F(Toolbar, TheWarningHasRoomFrom1100Pixels)
{
    bar_->SetWarningMode(TOOLBAR_WARNING_SHOWN, 'D', 500);
    EXPECT_EQ(QString("D  space is less than  500M"), bar_->WarningText()->text());
    int logo = ClientLogo().width();
    // Placed from 1100 pixels on; shown only where it clears the carousel
    // button (x 613, 42 wide), which our 120-pixel logo allows from 1155 on.
    int roomFrom = 613 + 42 + 380 + logo;
    // wide is the flag the bar writes to the context, shown whether the text is visible. At 1155
    // the text starts at 1155 - 120 - 380 = 655, right where the carousel button ends; at 1154 it
    // would cover that button's last pixel. The widths go up and down so that the flag has to fall
    // as well as rise.
    struct Case {
        int width;
        bool shown;
        int wide;
    } cases[] = {{1100, false, 1}, {1099, false, 0}, {1400, true, 1}, {800, false, 0},
                 {roomFrom - 1, false, 1}, {roomFrom, true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        bar_->resize(c.width, TOOLBAR_HEIGHT);
        uitest::Pump(20);
        EXPECT_EQ(c.shown, bar_->WarningText()->isVisible());
        EXPECT_EQ(c.wide, context_->bToolbarWide.load());
        if (c.wide)
            EXPECT_EQ(QRect(c.width - logo - 380, 0, 235, TOOLBAR_HEIGHT - 4), bar_->WarningText()->geometry());
        EXPECT_EQ(QRect(c.width - 80, 3, 70, 16), bar_->CpuBar()->geometry());
        EXPECT_EQ(QRect(c.width - 80, 21, 70, 16), bar_->MemoryBar()->geometry());
    }
    bar_->SetWarningMode(TOOLBAR_WARNING_HIDDEN);
    EXPECT_FALSE(bar_->WarningText()->isVisible());
    EXPECT_EQ(QString(""), bar_->WarningText()->text());
}

TEST_F(Toolbar, LoadBarsClampAndKeepTheirValuesInFullScreen)
{
    // Memory is checked at once, but a CPU load needs two samples. This call leaves 100 busy and
    // 100 idle as the base for the next.
    bar_->OnLoadTimer();
    EXPECT_EQ(50, bar_->MemoryBar()->value());
    Write(stat_, Stat(100, 100));   // no time passed: 0 % shows 1 %
    Write(mem_, MemInfo(1000, 1000));   // nothing in use shows 100 %
    bar_->OnLoadTimer();
    EXPECT_EQ(1, bar_->CpuBar()->value());
    EXPECT_EQ(100, bar_->MemoryBar()->value());
    // Measured against the sample before: 175 - 100 = 75 busy and 125 - 100 = 25 idle.
    Write(stat_, Stat(175, 125));   // 75 of 100 busy
    Write(mem_, MemInfo(1000, 700));
    bar_->OnLoadTimer();
    EXPECT_EQ(75, bar_->CpuBar()->value());
    EXPECT_EQ(30, bar_->MemoryBar()->value());

    context_->bFullScreen = 1;
    // If these were used, the bars would show 25 and 90: 25 more busy of 100 ticks, and 900 of
    // 1000 kB in use. The old 75 and 30 must stay.
    Write(stat_, Stat(200, 200));
    Write(mem_, MemInfo(1000, 100));
    bar_->OnLoadTimer();
    context_->bFullScreen = 0;
    EXPECT_EQ(75, bar_->CpuBar()->value());
    EXPECT_EQ(30, bar_->MemoryBar()->value());
}

TEST_F(Toolbar, TheCarouselTipFollowsItsState)
{
    EXPECT_EQ(QString("Start Carousel"), bar_->Button(IDC_TB_CAROUSEL)->toolTip());
    context_->bCarouselRunning = 1;
    // The flag is written straight into the context, and ReloadLanguage makes the bar choose the
    // tip again.
    bar_->ReloadLanguage();
    EXPECT_EQ(QString("Stop Carousel"), bar_->Button(IDC_TB_CAROUSEL)->toolTip());
    context_->bCarouselRunning = 0;
}

TEST_F(Toolbar, TheBandIsTheBarColourWithTheLogoBesideTheLoads)
{
    QImage shot = bar_->grab().toImage();
    const QColor band(200, 212, 224);
    // The last button ends at 660 + 42 = 702, and the logo starts at 1400 - 120 - 145 = 1135, so x
    // 710 shows bare band.
    EXPECT_EQ(band, shot.pixelColor(710, 20)) << "between the buttons and the logo";
    int logoLeft = bar_->width() - ClientLogo().width() - 145;
    QImage logo = ClientLogo().toImage();
    bool logoDrawn = false;
    // Logo pixels in the band's own colour are skipped, since they would match with no logo drawn.
    // One other pixel at its place is enough.
    for (int x = 0; x < logo.width() && !logoDrawn; x++)
        for (int y = 0; y < logo.height() && !logoDrawn; y++)
            logoDrawn = logo.pixelColor(x, y) != band && shot.pixelColor(logoLeft + x, y) == logo.pixelColor(x, y);
    EXPECT_TRUE(logoDrawn);
    // No reload follows, so the flag has to take effect at the next paint, which grab brings
    // about.
    context_->bToolbarLogo = 0;
    shot = bar_->grab().toImage();
    context_->bToolbarLogo = 1;
    for (int x = logoLeft; x < logoLeft + ClientLogo().width(); x += 7)
        EXPECT_EQ(band, shot.pixelColor(x, 20)) << "no logo at x " << x;
}

TEST_F(Toolbar, TipsFollowTheLanguage)
{
    std::string lang = program_.path() + "/Lang";
    mkdir(lang.c_str(), 0700);
    testsupport::WriteFile(lang + "/a_deutsch.lng", "[LANGUAGE]\nLanguage=Deutsch\nLangID=1031\n[PROMPT]\n"
                                                    "900063=Sperren\n900052=Karussell anhalten\n");
    // The language number here selects the file above through its LangID, also 1031.
    testsupport::WriteFile(lang + "/Language.ini", "[Main]\nLanguage=1031\n");
    CLanguage::LoadLanguage();
    // The German file has a text for the running carousel, so the flag is set to make the bar ask
    // for that one.
    context_->bCarouselRunning = 1;
    bar_->ReloadLanguage();
    EXPECT_EQ(QString("Sperren"), bar_->Button(IDC_TB_LOCK)->toolTip());
    EXPECT_EQ(QString("Karussell anhalten"), bar_->Button(IDC_TB_CAROUSEL)->toolTip());
    EXPECT_EQ(QString("Sync Play"), bar_->Button(IDC_TB_SYNC)->toolTip()) << "a missing text keeps its English";
    context_->bCarouselRunning = 0;
    // The loaded language belongs to the whole process, not to this fixture. Removing the files
    // and loading again brings English back for the tests that follow.
    unlink((lang + "/Language.ini").c_str());
    unlink((lang + "/a_deutsch.lng").c_str());
    CLanguage::LoadLanguage();
    bar_->ReloadLanguage();
    EXPECT_EQ(QString("Lock"), bar_->Button(IDC_TB_LOCK)->toolTip());
}

} // namespace
