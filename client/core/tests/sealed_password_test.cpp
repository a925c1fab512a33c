// Server passwords and the remembered login are kept sealed: the raw column
// holds "enc1:" and base64, the statements give clear text, an old clear row
// reads unchanged, and without the right key a read says it cannot open and
// leaves the row alone. The key file is made once and never replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

#include "ClientDBTest.h"

using namespace dblayer;

namespace {

// Permission bits as octal text, such as "600". lstat looks at a link itself and not at its
// target, so a link is reported with its own mode.
std::string Mode(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "missing";
    char buf[16];
    snprintf(buf, sizeof buf, "%o", st.st_mode & 0777);
    return buf;
}

// Puts a key file in place with exactly these bytes and this mode. The old file is removed first
// because O_EXCL refuses an existing one, and fchmod sets the mode afterwards because the umask
// can take bits away from the one passed to open.
void WriteKey(const std::string &path, const std::string &bytes, mode_t mode)
{
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ((ssize_t)bytes.size(), write(fd, bytes.data(), bytes.size()));
    fchmod(fd, mode);
    close(fd);
}

class SealedPassword : public ClientDBTest {
protected:
    int AddServer(const std::string &password)
    {
        NvrRow row = {};
        SetText(row.MNvrIP, "10.1.2.3");
        SetText(row.MNvrUser, "admin");
        SetText(row.MNvrPassword, password);
        return local_.DBAddNvrInfo(&row);
    }
    // Reads the column by plain SQL, past the statements that open the seal, so the stored form is
    // what comes back.
    std::string RawPassword(int id)
    {
        return Scalar("SELECT MNvrPassword FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(id));
    }
};

TEST_F(SealedPassword, TheColumnHoldsTheSealedFormAndTheStatementsTheClearText)
{
    Empty({"orvclient.qmnvr"});
    // The values include 255 quotes, which would double in length if escaped, an empty password, a
    // quote with a backslash, and a four-byte UTF-8 character.
    for (const std::string &password : {std::string(255, '\''), std::string(), std::string("p'w\\"),
                                        std::string("\xf0\x9f\x94\x91 key"), Cjk255()}) {
        SCOPED_TRACE(password);
        int id = AddServer(password);
        ASSERT_GT(id, 0);
        std::string raw = RawPassword(id);
        EXPECT_EQ(0u, raw.find("enc1:"));
        // Searching for an empty string would succeed at position 0, so the empty password is
        // replaced by a byte that the prefix and base64 do not contain.
        EXPECT_EQ(std::string::npos, raw.find(password.empty() ? "\x01" : password));
        EXPECT_LE(raw.size(), 512u);
        NvrRow out = {};
        DBReadStatus st;
        ASSERT_EQ(0, local_.DBGetNvrInfoByNvrID(id, &out, &st));
        EXPECT_EQ(DBReadStatus::Rows, st);
        EXPECT_EQ(password, out.MNvrPassword);
    }
    // The key: made at the first seal, the user's own, in a private folder.
    EXPECT_EQ("600", Mode(keyPath_));
    EXPECT_EQ("700", Mode(keyDir_.path() + "/deskview"));
    EXPECT_EQ(32u, testsupport::ReadFile(keyPath_).size());
}

TEST_F(SealedPassword, TheRememberedLoginIsSealedAndReadWhole)
{
    std::string password(255, '\'');
    ASSERT_EQ(0, local_.DBSetParam("MLoginPassword", password.c_str()));
    std::string raw = Scalar("SELECT MValue FROM orvclient.qmparam WHERE MName = 'MLoginPassword'");
    EXPECT_EQ(0u, raw.find("enc1:"));
    // Base64 turns 3 bytes into 4 characters, so 255 bytes need at least 340. The value column
    // must therefore hold more than the 255 characters of the clear password.
    EXPECT_GT(raw.size(), 255u);
    // Exactly enough for 255 characters and the terminating zero.
    char value[256] = "";
    ASSERT_EQ(0, local_.DBGetParam("MLoginPassword", value));
    EXPECT_EQ(password, value);
    // Another setting is kept as it is.
    ASSERT_EQ(0, local_.DBSetParam("MLoginName", "admin"));
    EXPECT_EQ("admin", Scalar("SELECT MValue FROM orvclient.qmparam WHERE MName = 'MLoginName'"));
}

TEST_F(SealedPassword, AnOldClearRowReadsUnchanged)
{
    Empty({"orvclient.qmnvr"});
    // The second password starts like the "enc1:" prefix but is not the whole of it, so it must
    // still be read as clear text. The doubled quote in the first is SQL for a single one.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmnvr (MNvrIP, MNvrPassword) VALUES ('10.0.0.1', 'old''clear'), "
                          "('10.0.0.2', 'enc')"));
    RowList all;
    DBReadStatus st;
    ASSERT_EQ(0, local_.DBGetAllNvrInfo(all.list, &st));
    EXPECT_EQ(DBReadStatus::Rows, st);
    ASSERT_EQ(2, all.count());
    EXPECT_STREQ("old'clear", all.at<NvrRow>(0)->MNvrPassword);
    EXPECT_STREQ("enc", all.at<NvrRow>(1)->MNvrPassword);
    EXPECT_EQ("missing", Mode(keyPath_)) << "reading clear rows makes no key";
}

TEST_F(SealedPassword, WithoutTheKeyOrWithAnotherTheReadSaysItCannotOpen)
{
    Empty({"orvclient.qmnvr"});
    // This row is added through the statements and so makes the key, while the next one goes in by
    // plain SQL and stays clear.
    int sealedId = AddServer("secret");
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmnvr (MNvrIP, MNvrPassword) VALUES ('10.0.0.9', 'clear')"));
    std::string before = RawPassword(sealedId);
    // The second key has the right length and mode, so the key file itself is acceptable and only
    // its bytes do not match the seal.
    struct {
        const char *what;
        std::function<void()> key;
    } cases[] = {
        {"key file gone", [&] { unlink(keyPath_.c_str()); }},
        {"another key", [&] { WriteKey(keyPath_, std::string(32, 'k'), 0600); }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.key();
        NvrRow out = {};
        // The field is filled beforehand to show that a failed open empties it and does not leave
        // the caller's old text there.
        SetText(out.MNvrPassword, "caller's");
        DBReadStatus st;
        // The call still returns 0, because the row was found and read. Only the status tells that
        // the password could not be opened, so a caller has to check both.
        ASSERT_EQ(0, local_.DBGetNvrInfoByNvrID(sealedId, &out, &st));
        EXPECT_EQ(DBReadStatus::CannotOpen, st);
        EXPECT_STREQ("", out.MNvrPassword);
        EXPECT_STREQ("10.1.2.3", out.MNvrIP) << "the rest of the row is read";
        RowList all;
        ASSERT_EQ(0, local_.DBGetAllNvrInfo(all.list, &st));
        // One password that cannot be opened sets the status for the whole list, yet both rows are
        // delivered and the clear one is still readable.
        EXPECT_EQ(DBReadStatus::CannotOpen, st);
        ASSERT_EQ(2, all.count());
        EXPECT_STREQ("clear", all.at<NvrRow>(1)->MNvrPassword);
        EXPECT_EQ(before, RawPassword(sealedId)) << "the row is left as it was";
    }
}

TEST_F(SealedPassword, ASealMadeForOneColumnDoesNotOpenInAnother)
{
    int id = AddServer("secret");
    ASSERT_GT(id, 0);
    // Copies the sealed text unchanged from the server column to the login setting. The key is
    // still the right one, so the refusal comes from the column name being part of the seal.
    ASSERT_EQ(0, db_->Sql("REPLACE INTO orvclient.qmparam (MName, MValue) SELECT 'MLoginPassword', MNvrPassword "
                          "FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(id)));
    char value[256] = "caller's";
    DBReadStatus st;
    ASSERT_EQ(0, local_.DBGetParam("MLoginPassword", value, &st));
    EXPECT_EQ(DBReadStatus::CannotOpen, st);
    EXPECT_STREQ("", value);
}

// Each case makes a key file that must be refused. Both sealing and opening then fail, and the
// file's bytes and mode stay as they were.
TEST(PasswordKeyFile, ARefusedKeyIsNeverReplaced)
{
    struct {
        const char *what;
        std::function<void(const std::string &dir, const std::string &key)> make;
    } cases[] = {
        {"readable by others", [](const std::string &, const std::string &key) {
             WriteKey(key, std::string(32, 'a'), 0644);
         }},
        {"too short", [](const std::string &, const std::string &key) { WriteKey(key, std::string(31, 'a'), 0600); }},
        {"too long", [](const std::string &, const std::string &key) { WriteKey(key, std::string(33, 'a'), 0600); }},
        {"a link", [](const std::string &dir, const std::string &key) {
             // The target is a good key with the right length and mode, so the link alone is the
             // reason for the refusal.
             WriteKey(dir + "/elsewhere", std::string(32, 'a'), 0600);
             ASSERT_EQ(0, symlink((dir + "/elsewhere").c_str(), key.c_str()));
         }},
        {"folder others may write", [](const std::string &dir, const std::string &key) {
             // Here too the key file is in order, and only the folder's mode is changed.
             WriteKey(key, std::string(32, 'a'), 0600);
             chmod(dir.c_str(), 0777);
         }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case keeps one case's key or mode out of the next.
        testsupport::TempDir home("seal");
        std::string dir = home.path() + "/deskview";
        ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
        std::string key = dir + "/secret.key";
        c.make(dir, key);
        std::string before = testsupport::ReadFile(key);
        std::string mode = Mode(key);
        clientcore::CPasswordSeal seal(key);
        std::string sealed = "untouched";
        EXPECT_FALSE(seal.Seal("MNvrPassword", "pw", &sealed));
        // A failed seal empties the output, so earlier text in it cannot be mistaken for a sealed
        // password.
        EXPECT_EQ("", sealed);
        std::string clear;
        EXPECT_FALSE(seal.Open("MNvrPassword", "enc1:AAAA", &clear));
        EXPECT_EQ(before, testsupport::ReadFile(key));
        EXPECT_EQ(mode, Mode(key));
        chmod(dir.c_str(), 0700);
    }
}

// Eight threads, each with its own seal object, find neither key nor folder and race to make them.
// Whichever wins, all must end up using the key that is on disk.
TEST(PasswordKeyFile, SealsAtOnceMakeOneKeyThatOpensThemAll)
{
    testsupport::TempDir home("seal");
    std::string key = home.path() + "/cfg/deskview/secret.key";
    // Sized before the threads start, so each one writes its own element and the vector never
    // moves. No lock is needed.
    std::vector<std::string> sealed(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            clientcore::CPasswordSeal seal(key);
            seal.Seal("MNvrPassword", "pw" + std::to_string(t), &sealed[t]);
        });
    for (auto &th : threads)
        th.join();
    // A new object takes its key from the file. If a thread had sealed with a key of its own that
    // lost the race, its text would not open here.
    clientcore::CPasswordSeal seal(key);
    for (int t = 0; t < 8; ++t) {
        std::string clear;
        EXPECT_TRUE(seal.Open("MNvrPassword", sealed[t].c_str(), &clear)) << t;
        EXPECT_EQ("pw" + std::to_string(t), clear);
    }
    EXPECT_EQ("700", Mode(home.path() + "/cfg/deskview"));
}

TEST(PasswordKeyFile, DamagedSealedTextDoesNotOpen)
{
    testsupport::TempDir home("seal");
    clientcore::CPasswordSeal seal(home.path() + "/deskview/secret.key");
    std::string sealed;
    ASSERT_TRUE(seal.Seal("MNvrPassword", "pw", &sealed));
    std::string flipped = sealed;
    // The third character from the end stands before any base64 padding, and the choice between A
    // and B makes sure that it really changes.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
    // Dropping four characters removes one whole base64 group, so the rest still has a valid
    // length but is incomplete. The last two are a prefix with nothing after it and characters
    // outside the base64 alphabet.
    for (const std::string &text : {flipped, sealed.substr(0, sealed.size() - 4), std::string("enc1:"),
                                    std::string("enc1:!!!!")}) {
        // Starts non-empty to show that a failed open clears it.
        std::string clear = "x";
        EXPECT_FALSE(seal.Open("MNvrPassword", text.c_str(), &clear)) << text;
        EXPECT_EQ("", clear);
    }
}

TEST(PasswordKeyFile, TheUsersKeyLivesUnderTheConfigFolder)
{
    testsupport::TempDir home("seal");
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    EXPECT_EQ(home.path() + "/deskview/secret.key", clientcore::CPasswordSeal::DefaultKeyPath());
    // XDG_CONFIG_HOME wins when it is set, so it has to be removed before the fallback to .config
    // under HOME can be seen.
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", home.path().c_str(), 1);
    EXPECT_EQ(home.path() + "/.config/deskview/secret.key", clientcore::CPasswordSeal::DefaultKeyPath());
}

} // namespace
