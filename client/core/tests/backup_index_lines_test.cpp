// Info.db lines as written and read, and the names of the recording download:
// remote names, batch folders, the download folder setting and the cut plan.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackupIndex.h"
#include "DownloadNames.h"
#include "DriveMap.h"
#include "RecordNames.h"
#include "TestSupport.h"

using namespace clientcore;

namespace {

// Zeroes the whole record first, so fields not set here are empty, and snprintf cuts a long text
// to its field and ends it. MFileType is 1 on purpose of contrast: the index line is expected to
// carry 4 whatever the row says.
RecordFileDBInfo Row(const char *name, const char *start, const char *stop, int duration, int type = 4)
{
    RecordFileDBInfo r;
    memset(&r, 0, sizeof r);
    snprintf(r.MFileName, sizeof r.MFileName, "%s", name);
    snprintf(r.MFilePath, sizeof r.MFilePath, "D:\\rec\\%s", name);
    snprintf(r.MStartDate, sizeof r.MStartDate, "%s", start);
    snprintf(r.MStopDate, sizeof r.MStopDate, "%s", stop);
    r.MDuration = duration;
    r.MType = type;
    r.MFileType = 1;
    return r;
}

} // namespace

TEST(BackupIndexLines, WrittenLinesReadBackWithTheirValues)
{
    // The name holds a quote and a backslash, the two characters that need a backslash before them
    // in the quoted text. Reading the line back must give the name unchanged.
    const std::string header = IndexHeaderText(1709618889u, "2024-03-05 07:08:09", "2024-03-05 07:38:09", "Gate's\\1");
    // A camera name with a line break stays on its line.
    EXPECT_EQ(3, (int)std::count(header.begin(), header.end(), '\n'));
    // Both the CR and the LF become an underscore, which gives new__line. Kept as they are, they
    // would split the insert, and the reader would see the rest of the name as a line of its own.
    // Three line feeds are one before each of the three statements.
    std::string broken = IndexHeaderText(1u, "a", "b", "new\r\nline");
    EXPECT_EQ(3, (int)std::count(broken.begin(), broken.end(), '\n'));
    EXPECT_NE(std::string::npos, broken.find("'new__line'"));
    EXPECT_EQ(0u, header.find("\r\ndelete from qmimport where MDevID = 1709618889\r\n"
                              "delete from qmrecordfile where MIPCID = 1709618889\r\n"
                              "insert into qmimport  (MStartTime,MEndTime,MDevName,MDevID,MUserID) values "
                              "('2024-03-05 07:08:09','2024-03-05 07:38:09','Gate\\'s\\\\1',1709618889,0)"));
    // The row's own path is below D:\rec, while the line gets the path passed as second argument,
    // the place where the file was saved. The read-back values below show that it is this path
    // that counts.
    RecordFileDBInfo row = Row("it's+1_20240305-070809_4_60.avi", "2024-03-05 07:08:09", "2024-03-05 07:09:09", 60);
    const std::string record = IndexRecordText(row, "/home/o'neil/dl/x\\y.avi", 1709618889u);
    ASSERT_EQ(0u, record.find("\r\ninsert into qmrecordfile (MFileType,MFileName,MFilePath,MDuration,MStartDate,"
                              "MStopDate,MIPCID,MType) values ('4',"));

    std::vector<IndexLine> lines;
    testsupport::TempDir dir("idx");
    // Header and record are appended one after the other to the same file. This works without a
    // separator because each text begins with its own line end.
    ASSERT_TRUE(AppendIndexText(dir / "Info.db", header));
    ASSERT_TRUE(AppendIndexText(dir / "Info.db", record));
    EXPECT_EQ(0, ReadIndexLines(dir / "Info.db", [&](const std::string &text) {
                  IndexLine l;
                  EXPECT_TRUE(ParseIndexLine(text, &l)) << text;
                  lines.push_back(l);
              }));
    // Three header lines and one record. The empty line at the start of the file is not handed to
    // the callback.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(IndexLine::DeleteImport, lines[0].kind);
    EXPECT_EQ(IndexLine::DeleteRecords, lines[1].kind);
    // A delete line gives its number in devId, while a record line gives it in record.MIPCID, as
    // checked at the end.
    EXPECT_EQ(1709618889, lines[1].devId);
    EXPECT_EQ(IndexLine::InsertImport, lines[2].kind);
    EXPECT_STREQ("Gate's\\1", lines[2].import.MDevName);
    EXPECT_STREQ("2024-03-05 07:38:09", lines[2].import.MEndTime);
    EXPECT_EQ(IndexLine::InsertRecord, lines[3].kind);
    EXPECT_STREQ("it's+1_20240305-070809_4_60.avi", lines[3].record.MFileName);
    EXPECT_STREQ("/home/o'neil/dl/x\\y.avi", lines[3].record.MFilePath);
    EXPECT_EQ(4, lines[3].record.MFileType);
    EXPECT_EQ(60, lines[3].record.MDuration);
    EXPECT_EQ(1709618889, lines[3].record.MIPCID);
}

TEST(BackupIndexLines, OnlyTheFourShapesAreTaken)
{
    // A refused line must leave kind None and devId 0, even if it was good up to its last
    // characters: "MDevID = 7;" has a readable 7 but must not report it. Letter case, extra blanks
    // and a negative number are accepted. 99999999999 is refused because it exceeds the 2147483647
    // an int can hold.
    struct Case {
        const char *line;
        IndexLine::Kind kind;
        int devId;
    } cases[] = {
        {"delete from qmimport where MDevID = 7", IndexLine::DeleteImport, 7},
        {"DELETE   FROM QMRECORDFILE WHERE mipcid=-3", IndexLine::DeleteRecords, -3},
        {"Insert Into qmimport(MStartTime , MEndTime,MDevName,MDevID,MUserID)values('a','b','c',9,0)",
         IndexLine::InsertImport, 9},
        {"insert into qmrecordfile (MFileType,MFileName,MFilePath,MDuration,MStartDate,MStopDate,MIPCID,MType) "
         "values (4,'n.avi','/p','5','2024-01-01 00:00:00','2024-01-01 00:00:05',8,4)",
         IndexLine::None, 0},   // MDuration quoted: not the shape
        {"delete from qmnvr where MDevID = 7", IndexLine::None, 0},
        {"delete from qmimport where MDevID = 7; drop table qmnvr", IndexLine::None, 0},
        {"delete from qmimport where MDevID = 7;", IndexLine::None, 0},
        {"delete from qmimport where MDevID = 7 or 1 = 1", IndexLine::None, 0},
        {"delete from qmimport where MImportID = 7", IndexLine::None, 0},
        {"delete from qmimport where MDevID = 99999999999", IndexLine::None, 0},
        {"insert into qmimport  (MStartTime,MEndTime,MDevName,MDevID,MUserID) values ('a','b','c),9,0)",
         IndexLine::None, 0},   // a broken quote
        {"insert into qmimport  (MStartTime,MEndTime,MDevName,MDevID,MUserID) values ('a','b','c',9,0),('x','y','z',1,0)",
         IndexLine::None, 0},
        {"update qmimport set MDevID = 1", IndexLine::None, 0},
        {"junk \x01\x02", IndexLine::None, 0},
        {"", IndexLine::None, 0},
    };
    for (const Case &c : cases) {
        IndexLine l;
        // The return value and the kind have to agree, so a caller may go by either of them.
        EXPECT_EQ(c.kind != IndexLine::None, ParseIndexLine(c.line, &l)) << c.line;
        EXPECT_EQ(c.kind, l.kind) << c.line;
        EXPECT_EQ(c.devId, l.devId) << c.line;
    }
    // A value longer than its field is refused, never cut.
    IndexLine l;
    // 300 characters do not fit MDevName. Cutting them would store a different name without
    // notice, so the whole line fails.
    std::string longName(300, 'n');
    EXPECT_FALSE(ParseIndexLine("insert into qmimport  (MStartTime,MEndTime,MDevName,MDevID,MUserID) values ('a','b','" +
                                    longName + "',9,0)",
                                &l));
}

TEST(BackupIndexLines, ReaderTakesWholeLinesOfEitherEndAndSkipsOverLongOnes)
{
    testsupport::TempDir dir("idx");
    const std::string path = dir / "Info.db";
    // A 2000-character path: a reader that cuts at 1023 would see another line.
    std::string longPath = "/" + std::string(2000, 'p') + ".avi";
    // Holds a blank line, a line with blanks around it, another blank line, one of 71680
    // characters and a last line without a line end. Two lines are to come out: the delete,
    // trimmed, and the insert.
    std::string text = "\n  delete from qmimport where MDevID = 1  \r\n\r\n" + std::string(70 * 1024, 'x') +
                       "\ninsert into qmrecordfile (MFileType,MFileName,MFilePath,MDuration,MStartDate,MStopDate,"
                       "MIPCID,MType) values ('4','a.avi','" +
                       longPath + "',5,'2024-01-01 00:00:00','2024-01-01 00:00:05',1,4)";
    ASSERT_TRUE(testsupport::WriteFile(path, text));
    std::vector<std::string> seen;
    // The result counts the lines skipped for their length, here the one of 70 KB; blank lines are
    // dropped without being counted. The limit thus lies between the insert with its
    // 2000-character path and 70 KB.
    EXPECT_EQ(1, ReadIndexLines(path, [&](const std::string &line) { seen.push_back(line); }));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("delete from qmimport where MDevID = 1", seen[0]);
    IndexLine l;
    ASSERT_TRUE(ParseIndexLine(seen[1], &l));
    // The path has 1 + 2000 + 4 = 2005 characters and must arrive complete in the record.
    EXPECT_EQ(longPath, l.record.MFilePath);
    // A file that cannot be opened gives -1, which keeps it apart from 0, a file read with nothing
    // skipped.
    EXPECT_EQ(-1, ReadIndexLines(dir / "none", [](const std::string &) {}));
}

TEST(DownloadNames, RemoteNamesUrlsAndFolders)
{
    std::string folder, file;
    // The drive letter moves into the folder, D: giving .\TestD, and the rest follows ".\" with
    // its own leading backslash, hence the two in a row.
    ASSERT_TRUE(RemoteRecordNames("D:\\rec\\x.avi", &folder, &file));
    EXPECT_EQ(".\\TestD", folder);
    EXPECT_EQ(".\\\\rec\\x.avi", file);
    // Refused are a path without a drive, a line feed and a digit as drive letter. FTP commands
    // end at a line end, so a name containing one could not be sent as a single command.
    EXPECT_FALSE(RemoteRecordNames("/rec/x.avi", &folder, &file));
    EXPECT_FALSE(RemoteRecordNames("D:\\rec\nx.avi", &folder, &file));
    EXPECT_FALSE(RemoteRecordNames("1:\\x.avi", &folder, &file));
    // A backslash becomes %5C and a blank %20. The slash within the file name becomes %2F, because
    // a plain one would add a level to the URL's path.
    EXPECT_EQ("ftp://10.0.0.7:2121/.%5CTestD/.%5C%5Crec%5Cx%20y%2F.avi",
              FtpUrl("10.0.0.7", 2121, ".\\TestD", ".\\\\rec\\x y/.avi"));

    // Hostile camera and file names stay one component.
    struct Name {
        // The closing underscore of each head separates the name from the stamp. An empty camera
        // name becomes an underscore itself, which makes two.
        const char *camera;
        const char *folderHead;
    } names[] = {{"Gate1", "Gate1_"}, {"../x", "__x_"}, {"a/b", "a_b_"}, {"new\nline", "new_line_"}, {"", "__"}};
    for (const Name &n : names) {
        std::string f = BatchFolderName(n.camera, 1709618889u);
        EXPECT_EQ(0u, f.find(n.folderHead)) << f;
        EXPECT_EQ(std::string::npos, f.find('/')) << f;
        // The check gets the raw camera name, so it has to clean it just as BatchFolderName did:
        // the folder of "a/b" starts with a_b_ and must still be recognised. One more digit at the
        // end makes it a different name.
        EXPECT_TRUE(IsBatchFolderOf(f, n.camera)) << f;
        EXPECT_FALSE(IsBatchFolderOf(f + "0", n.camera));
    }
    // The part after the name has the right length but ends in a letter, so length alone is not
    // enough.
    EXPECT_FALSE(IsBatchFolderOf("Gate1_2024030507080x", "Gate1"));
    EXPECT_EQ(std::string::npos, SanitizeNameComponent(std::string("../../e.avi")).find(".."));
    EXPECT_EQ(std::string::npos, SanitizeNameComponent(std::string("../../e.avi")).find('/'));

    // The setting: a mapped drive form or an absolute folder, nothing else.
    testsupport::TempDir dir("dl");
    // With Q mapped to the temporary folder, the rest of the setting is appended with its
    // backslashes turned into slashes. The result ends in exactly one slash, also where the
    // setting had two.
    ASSERT_EQ(0, DriveMapSet('Q', dir.path()));
    EXPECT_EQ(dir.path() + "/ORV Client/Playback/", DownloadFolderOf("Q:\\ORV Client\\Playback\\"));
    EXPECT_EQ("/srv/backups/", DownloadFolderOf("/srv/backups//"));
    // An empty result means refused. R: is a proper drive form but has no mapping, and ".." is
    // refused in both forms because it could lead out of the chosen folder.
    for (const char *bad : {"", "0", "relative/x", "/srv/../etc", "R:\\x", "Q:\\..\\x", "/srv/a\nb"})
        EXPECT_EQ("", DownloadFolderOf(bad)) << bad;
    // The mapping outlives this test, so Q is cleared again for those that run later in the same
    // process.
    DriveMapSet('Q', "");
}

TEST(DownloadNames, CutPlansFollowTheSpan)
{
    // A file of 60 s from 10:00:00; the span's texts as the export writes them.
    RecordFileDBInfo file = Row("Gate_1+3_20240305-100000_4_60.avi", "2024-03-05 10:00:00", "2024-03-05 10:01:00", 60);
    // Kind -1 cuts the front, 1 the end, 2 both, and 0 nothing. from and to are seconds into the
    // file, with -1 for a side left alone. For kind 2, 10:00:10 and 10:00:40 in a file from
    // 10:00:00 give from 10 and to 40, so 40 - 10 = 30 s; the new name takes the stamp 100010 and
    // the length 30.
    struct Case {
        int kind;
        const char *start, *stop;
        bool cut;
        int from, to;
        const char *name, *startDate, *stopDate;
        int duration;
    } cases[] = {
        {-1, "2024-03-05 10:00:30", "", true, 30, -1, "Gate_1+3_20240305-100030_4_30.avi", "2024-03-05 10:00:30",
         "2024-03-05 10:01:00", 30},
        {1, "", "2024-03-05 10:00:20", true, -1, 20, "Gate_1+3_20240305-100000_4_20.avi", "2024-03-05 10:00:00",
         "2024-03-05 10:00:20", 20},
        {2, "2024-03-05 10:00:10", "2024-03-05 10:00:40", true, 10, 40, "Gate_1+3_20240305-100010_4_30.avi",
         "2024-03-05 10:00:10", "2024-03-05 10:00:40", 30},
        {0, "2024-03-05 10:00:10", "2024-03-05 10:00:40", false, -1, -1, "", "", "", 0},
    };
    for (const Case &c : cases) {
        CutPlan plan;
        bool readable = false;
        EXPECT_EQ(c.cut, PlanCut(file, c.kind, c.start, c.stop, &plan, &readable)) << c.kind;
        // Kind 0 returns false too, but with readable true. That is how a caller tells a file that
        // needs no cut from one whose name or times could not be read.
        EXPECT_TRUE(readable);
        if (!c.cut)
            continue;
        EXPECT_EQ(c.from, plan.from) << c.kind;
        EXPECT_EQ(c.to, plan.to) << c.kind;
        // Name, dates and duration of the planned row describe the piece after the cut, and all
        // four have to tell the same story.
        EXPECT_STREQ(c.name, plan.row.MFileName) << c.kind;
        EXPECT_STREQ(c.startDate, plan.row.MStartDate) << c.kind;
        EXPECT_STREQ(c.stopDate, plan.row.MStopDate) << c.kind;
        EXPECT_EQ(c.duration, plan.row.MDuration) << c.kind;
    }
    // A name the parser does not read, or an unreadable span, is not cut.
    CutPlan plan;
    // Starts as true, so the false expected after the first call must have been written by
    // PlanCut.
    bool readable = true;
    RecordFileDBInfo odd = Row("clip.avi", "2024-03-05 10:00:00", "2024-03-05 10:01:00", 60);
    EXPECT_FALSE(PlanCut(odd, -1, "2024-03-05 10:00:30", "", &plan, &readable));
    EXPECT_FALSE(readable);
    EXPECT_FALSE(PlanCut(file, 2, "soon", "2024-03-05 10:00:40", &plan, &readable));
    EXPECT_FALSE(readable);
    // A name without "+<id>" keeps all that precedes its stamp.
    RecordName changed;
    // The parsed parts are reused with only the length altered, from 60 to 7, and then put behind
    // different beginnings. A name that starts with its stamp gets no underscore in front, and a
    // name without a stamp gives an empty text.
    ASSERT_TRUE(ParseRecordNameSuffix("my cam_20240305-100000_2_60.avi", &changed));
    changed.length = 7;
    EXPECT_EQ("my cam_20240305-100000_2_7.avi", RebuildRecordName("my cam_20240305-100000_2_60.avi", changed));
    EXPECT_EQ("20240305-100000_2_7.avi", RebuildRecordName("20240305-100000_2_60.avi", changed));
    EXPECT_EQ("", RebuildRecordName("clip.avi", changed));
}
