// Uploads and downloads: the bytes that arrive, the image checks, the camera's
// complaints, and downloads that never harm the file they were to replace.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "CamkitTestSupport.h"
#include "TestSupport.h"

using namespace camkittest;

namespace {

// Gives each test a fresh folder for local files. SetUp starts no camera; each test calls Start
// itself, with the model it needs.
class TransferTest : public CameraTest {
protected:
    void SetUp() override { dir_ = std::make_unique<testsupport::TempDir>("transfer"); }

    // The generator has a fixed seed, so a file of a given size has the same bytes on every run.
    // The closing boundary overwrites bytes in the middle without changing the size; an upload cut
    // at that text would arrive short. Small files, such as those of 10 and 64 bytes, are left
    // without it.
    std::string MakeFile(const std::string &name, size_t size)
    {
        std::string bytes(size, 0);
        std::mt19937 rng(7);
        for (char &b : bytes)
            b = (char)rng();
        // Text the multipart body itself uses, inside the file.
        std::string boundary = "\r\n-----------------------------7dc3a91310a6e--\r\n";
        if (size > boundary.size() * 2)
            bytes.replace(size / 2, boundary.size(), boundary);
        std::string path = *dir_ / name;
        testsupport::WriteFile(path, bytes);
        return path;
    }

    // Uploads alone: the log also holds the GET requests that query or set parameters.
    std::vector<fakecgi::Request> Posts() const
    {
        std::vector<fakecgi::Request> posts;
        for (const fakecgi::Request &r : camera_.Requests()) {
            if (r.line.compare(0, 5, "POST ") == 0)
                posts.push_back(r);
        }
        return posts;
    }

    // Entries of the test folder (a download leaves no temporary file behind).
    std::vector<std::string> Entries() const
    {
        // A folder that cannot be opened gives an empty list. The names are sorted because readdir
        // promises no order.
        std::vector<std::string> names;
        DIR *d = opendir(dir_->path().c_str());
        while (struct dirent *e = d ? readdir(d) : nullptr) {
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        }
        if (d)
            closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<testsupport::TempDir> dir_;
};

} // namespace

TEST_F(TransferTest, AFirmwareImageArrivesByteForByte)
{
    ASSERT_TRUE(Start(kTiModel));
    // 307207 bytes, so the file does not end on a round block size and the last piece sent is a
    // partial one.
    std::string path = MakeFile("QMFImage_11_v3.bin", 300 * 1024 + 7);
    // The last argument asks for the defaults to be restored, the reverse of keepconfig: 1 sends
    // keepconfig=0, and 0 sends keepconfig=1.
    ASSERT_EQ(0, Qm_Ipc_UpdateFirmware(handle_, path.c_str(), 1));
    EXPECT_EQ("&keepconfig=0", SentSettings().at(0)) << "restoring the defaults keeps no configuration";
    std::vector<fakecgi::Request> posts = Posts();
    ASSERT_EQ(1u, posts.size());
    // The blank at the end belongs to the expected line; the GET lines of the downloads end
    // without one.
    EXPECT_EQ("POST /update.cgi HTTP/1.1 ", posts[0].line);
    EXPECT_EQ("QMFImage_11_v3.bin " + std::to_string(300 * 1024 + 7), posts[0].upload);
    // The headers are checked by position, so a change in their order fails as well.
    const std::vector<std::string> &h = posts[0].headers;
    EXPECT_EQ("Authorization: Basic YWRtaW46cHc=", h.at(0));
    EXPECT_EQ("Content-Type: multipart/form-data; boundary=---------------------------7dc3a91310a6e", h.at(3));
    EXPECT_TRUE(std::none_of(h.begin(), h.end(), [](const std::string &s) { return s.compare(0, 5, "Host:") == 0; }));
    // EXPECT_TRUE with == keeps a failure from printing both files in full.
    EXPECT_TRUE(testsupport::ReadFile(camera_.UploadDir() + "/QMFImage_11_v3.bin") == testsupport::ReadFile(path));
    // Without this, at(0) below would still be the keepconfig request of the first update.
    ClearLog();
    ASSERT_EQ(0, Qm_Ipc_UpdateFirmware(handle_, path.c_str(), 0));
    EXPECT_EQ("&keepconfig=1", SentSettings().at(0));
}

// The file name decides in two stages. A name of the wrong form is refused with nothing sent; a
// name that begins correctly leads to a query to the camera, and its digits are then compared with
// the model. Neither kind of refusal gets as far as a POST.
TEST_F(TransferTest, ImagesThatDoNotFitTheCameraAreRefused)
{
    struct Case {
        const char *model;
        const char *file;
        bool kernel;
        int result, code;
        bool anythingSent;
    };
    // TI and Amba refusals set code 11, while Hisi refusals return -1 and leave the code at 0.
    // "KImage_2" begins correctly but stops short, so the camera is asked before it is refused.
    const Case cases[] = {
        {kTiModel, "firmware.bin", false, -1, 11, false},
        {kTiModel, "KImage.bin", true, -1, 11, false},
        {kTiModel, "QMFImage_21.bin", false, -1, 11, true},    // needs a fifth model character '3'
        {kTiModel, "QMFImage_12.bin", false, -1, 11, true},    // sensor 2 needs a sixth '3'
        {kTiModel, "QMFImage_18.bin", false, 0, 0, true},      // sensor 8 needs nothing
        {kAmbaModel, "QMFImage_11.bin", false, -1, 11, true},
        {kHisiModel, "QMFImage_3x.bin", false, -1, 0, true},
        {kHisiModel, "QMFImage_4x.bin", false, 0, 0, true},
        {kTiModel, "KImage_2x6.bin", true, 0, 0, true},
        {kTiModel, "KImage_3x6.bin", true, -1, 11, true},
        {kTiModel, "KImage_2x4.bin", true, -1, 11, true},
        {kTiModel, "KImage_2", true, -1, 11, true},
        {kHisiModel, "KImage_2x6.bin", true, -1, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.file);
        Qm_Sdk_Destroy();
        ASSERT_TRUE(Start(c.model));
        std::string path = MakeFile(c.file, 1000);
        // The last error outlives a call, so it is reset here; otherwise a code 11 from an earlier
        // row could show up in a row that expects 0.
        camkit::SetLastError(0);
        int result = c.kernel ? Qm_Ipc_UpdateKernal(handle_, path.c_str())
                              : Qm_Ipc_UpdateFirmware(handle_, path.c_str(), 0);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.code, Qm_Sdk_GetLastError());
        // The log is not cleared after Start, so the rows that expect silence also rely on Start
        // leaving no request in it.
        EXPECT_EQ(c.anythingSent, !camera_.RequestLines().empty());
        EXPECT_EQ(c.result == 0 ? 1u : 0u, Posts().size());
    }
}

// TI has separate addresses for the OEM and the configuration file, where Amba and Hisi use
// dataloader.cgi with an "up" parameter. The SD card upload goes through dataloader.cgi on TI too.
TEST_F(TransferTest, UploadTargetsPerPlatform)
{
    struct Case {
        const char *model;
        int (*upload)(int, const char *);
        const char *line;
    };
    const Case cases[] = {
        {kTiModel, Qm_Ipc_UploadOemConfigFile, "POST /uploadoem.cgi HTTP/1.1 "},
        {kAmbaModel, Qm_Ipc_UploadOemConfigFile, "POST /dataloader.cgi?up=oem HTTP/1.1 "},
        {kTiModel, Qm_Ipc_UploadConfigFile, "POST /uploadpara.cgi HTTP/1.1 "},
        {kHisiModel, Qm_Ipc_UploadConfigFile, "POST /dataloader.cgi?up=cfg HTTP/1.1 "},
        {kTiModel, Qm_Ipc_UploadFileToSdCard, "POST /dataloader.cgi?up=sd HTTP/1.1 "},
    };
    std::string path = MakeFile("settings.cfg", 64);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Qm_Sdk_Destroy();
        ASSERT_TRUE(Start(c.model));
        EXPECT_EQ(0, c.upload(handle_, path.c_str()));
        ASSERT_EQ(1u, Posts().size());
        EXPECT_EQ(c.line, Posts()[0].line);
    }
    // An empty or null path is an ordinary failure, not a crash.
    EXPECT_EQ(-1, Qm_Ipc_UploadConfigFile(handle_, ""));
    EXPECT_EQ(-1, Qm_Ipc_UploadConfigFile(handle_, nullptr));
    ClearLog();
    EXPECT_EQ(0, Qm_Ipc_EraseOemConfig(handle_));
    EXPECT_EQ(std::vector<std::string>{"&eraseoem"}, Sent());
}

// A status of 200 is not enough for success: the body is read too, and a checksum complaint in it
// makes the upload fail.
TEST_F(TransferTest, TheCamerasAnswerDecidesAnUpload)
{
    ASSERT_TRUE(Start());
    std::string path = MakeFile("sd.avi", 4096);
    camera_.SetMode("md5 POST\n");
    EXPECT_EQ(-1, Qm_Ipc_UploadFileToSdCard(handle_, path.c_str())) << "200 OK with the checksum complaint";
    camera_.SetMode("500 POST\n");
    EXPECT_EQ(-1, Qm_Ipc_UploadFileToSdCard(handle_, path.c_str()));
    // An answer that never comes ends after 180 s (of a clock running fast here).
    RecordedPauses fast(400);
    camera_.SetMode("stall POST\n");
    // Measures real time, to show that the 180 s limit ran on the fast clock and the test did not
    // sit through it.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, Qm_Ipc_UploadFileToSdCard(handle_, path.c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    camera_.SetMode("");
    // The same file and handle work again, so the three failures left nothing behind that blocks a
    // later upload.
    EXPECT_EQ(0, Qm_Ipc_UploadFileToSdCard(handle_, path.c_str()));
}

TEST_F(TransferTest, FilesOfNoSizeOrOverOneHundredMebibytesAreRefusedBeforeSending)
{
    ASSERT_TRUE(Start());
    std::string empty = *dir_ / "empty.avi", big = *dir_ / "big.avi";
    testsupport::WriteFile(empty, "");
    int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    // One byte over the limit: 100 * 1024 * 1024 is 104857600. ftruncate sets the length without
    // writing the data, so the test stays quick.
    ASSERT_EQ(0, ftruncate(fd, 104857601));
    close(fd);
    EXPECT_EQ(-1, Qm_Ipc_UploadFileToSdCard(handle_, empty.c_str()));
    EXPECT_EQ(-1, Qm_Ipc_UploadFileToSdCard(handle_, big.c_str()));
    EXPECT_EQ(-1, Qm_Ipc_UploadFileToSdCard(handle_, (*dir_ / "missing.avi").c_str()));
    EXPECT_TRUE(Posts().empty());
    // An unreachable camera: code 5 before any transfer.
    camera_.Stop();
    // Reset before each of the two calls, so that code 5 is shown to come from that call.
    camkit::SetLastError(0);
    std::string path = MakeFile("sd.avi", 10);
    EXPECT_EQ(-1, Qm_Ipc_UploadFileToSdCard(handle_, path.c_str()));
    EXPECT_EQ(5, Qm_Sdk_GetLastError());
    camkit::SetLastError(0);
    EXPECT_EQ(-1, Qm_Ipc_DownloadCfg(handle_, (*dir_ / "cfg").c_str()));
    EXPECT_EQ(5, Qm_Sdk_GetLastError());
}

TEST_F(TransferTest, DownloadsReplaceTheFileOnlyWhenTheWholeBodyCame)
{
    ASSERT_TRUE(Start());
    // The distinct ending makes a body that lost its tail differ in content as well as in length.
    std::string body(100000, 'c');
    body += "end";
    testsupport::WriteFile(camera_.FilesDir() + "/cfg", body);
    testsupport::WriteFile(camera_.FilesDir() + "/logdb", "log lines\n");
    std::string local = *dir_ / "camera.cfg";
    // The local file exists beforehand, so the test can tell an untouched file from one emptied or
    // partly overwritten.
    testsupport::WriteFile(local, "earlier");

    // The mode breaks off answers to requests containing "dw=", which the download addresses
    // carry.
    camera_.SetMode("cut dw=\n");
    EXPECT_EQ(-1, Qm_Ipc_DownloadCfg(handle_, local.c_str()));
    EXPECT_EQ("earlier", testsupport::ReadFile(local));
    EXPECT_EQ(std::vector<std::string>{"camera.cfg"}, Entries()) << "the partial file is gone";

    camera_.SetMode("");
    ASSERT_EQ(0, Qm_Ipc_DownloadCfg(handle_, local.c_str()));
    EXPECT_TRUE(testsupport::ReadFile(local) == body);
    EXPECT_EQ(std::vector<std::string>{"camera.cfg"}, Entries());

    std::string missing = *dir_ / "none.txt";
    // The third argument picks the source: 0 asks for a file on the SD card by name, 1 for a file
    // by its path.
    EXPECT_EQ(-1, Qm_Ipc_DownloadCustom(handle_, missing.c_str(), 0, "nothing.avi"));
    EXPECT_NE(0, access(missing.c_str(), F_OK)) << "a 404 makes no file";
    EXPECT_EQ(-1, Qm_Ipc_DownloadCustom(handle_, local.c_str(), 0, "nothing.avi"));
    EXPECT_TRUE(testsupport::ReadFile(local) == body) << "nor harms the earlier one";

    std::string log = *dir_ / "camera.log";
    ASSERT_EQ(0, Qm_Ipc_DownloadLog(handle_, log.c_str()));
    EXPECT_EQ("log lines\n", testsupport::ReadFile(log));

    mkdir((camera_.FilesDir() + "/file/logs").c_str(), 0755);
    testsupport::WriteFile(camera_.FilesDir() + "/file/logs/a b&c.txt", "by path");
    testsupport::WriteFile(camera_.FilesDir() + "/sd/rec#1.avi", "");
    std::string byPath = *dir_ / "bypath", sd = *dir_ / "sd";
    // The path is escaped whole, slash included: "logs/a b&c.txt" travels as logs%2Fa%20b%26c.txt.
    // A bare ampersand would end the parameter early.
    ASSERT_EQ(0, Qm_Ipc_DownloadCustom(handle_, byPath.c_str(), 1, "logs/a b&c.txt"));
    EXPECT_EQ("by path", testsupport::ReadFile(byPath));
    ASSERT_EQ(0, Qm_Ipc_DownloadCustom(handle_, sd.c_str(), 0, "rec#1.avi"));
    EXPECT_EQ(0, access(sd.c_str(), F_OK)) << "an empty file is a file";
    std::vector<std::string> lines = camera_.RequestLines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                     "GET /dataloader.cgi?dw=file&path=logs%2Fa%20b%26c.txt HTTP/1.1"));
    // The hash must travel as %23, since a bare one would begin a URL fragment and cut the name to
    // "rec".
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "GET /dataloader.cgi?dw=sd&file=rec%231.avi HTTP/1.1"));
}
