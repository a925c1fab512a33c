/*
 * Derives what a camera's video settings may be from its model text, and packs the chosen values
 * into a VideoEncoderRecord. The model gives two independent keys, the class from GetModelClass
 * and the kind from ModelKindOf, and the list functions combine them. The codec shown decides the
 * main frame sizes, and the size shown decides the rates and bit rates, so the lists have to be
 * filled in that order. The Select functions then map stored texts to list positions, and
 * MakeVideoEncoderRecord turns the shown texts back into numbers and sizes. The functions keep no
 * state apart from the constant default lists.
 */
#include "VideoSettingRules.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "CameraHttp.h"
#include "DBRecords.h"

namespace clientcore {

namespace {

// Goes into nUnused of each record built below.
const int kVideoFrequencyHz = 60;

bool In(const std::vector<int> &list, int n)
{
    return std::find(list.begin(), list.end(), n) != list.end();
}

bool EndsWith(const std::string &text, char c)
{
    return !text.empty() && text.back() == c;
}

// Both ends are included; the list is empty when from is above to.
std::vector<std::string> Numbers(int from, int to)
{
    std::vector<std::string> out;
    for (int i = from; i <= to; i++)
        out.push_back(std::to_string(i));
    return out;
}

void Append(std::vector<std::string> &to, const std::vector<std::string> &items)
{
    to.insert(to.end(), items.begin(), items.end());
}

const char k5M[] = "5M(2560*1920)";
const char k4M[] = "4M(2592*1520)";
const char k3MOther[] = "3M(2048*1536)";
const char k3MB[] = "3M(2304*1296)";

bool Is3M(const std::string &size)
{
    return size == k3MOther || size == k3MB;
}

// Also the set SubSizeOf accepts, so a size offered by SubFrameSizes for Plain has to be in here
// too.
const char *const kSubSizes[] = {"704*576", "640*480", "640*360", "352*288", "320*240", "320*192", "320*176"};

} // namespace

// Only the very last letter counts: "RE-Z61A" is A, but "RE-Z61A-ONVIF" is Plain.
ModelKind ModelKindOf(const std::string &model)
{
    if (EndsWith(model, 'A'))
        return ModelKind::A;
    if (EndsWith(model, 'B'))
        return ModelKind::B;
    return ModelKind::Plain;
}

const ModelNumberLists &DefaultModelNumbers()
{
    static const ModelNumberLists lists;
    return lists;
}

// The first matching rule wins, so their order is part of the result. The number lists go before
// the digit rules within their branch, and models ending in B never reach the rules for the
// others.
int GetModelClass(const std::string &model, const ModelNumberLists &lists)
{
    if (model.empty())
        return -1;
    int n = 0;
    // A model without the prefix or without digits after it is treated as number 0: class 6 when
    // it ends in B, else 0 unless a list holds 0.
    if (sscanf(model.c_str(), "RE-Z%d", &n) != 1)
        n = 0;
    // Thousands, hundreds, tens and units: 8106 gives t 8, h 1, d 0, u 6. Numbers of five digits
    // give a t of 10 or more.
    const int t = n / 1000, h = n / 100 % 10, d = n / 10 % 10, u = n % 10;
    if (EndsWith(model, 'B')) {
        if (In(lists.b2, n))
            return 2;
        if (In(lists.b4, n))
            return 4;
        switch (t) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 3;
        case 4: return 4;
        case 5: return 0;
        // Also takes numbers below 1000: "RE-Z61B" has t 0 and so is class 6.
        default: return 6;
        }
    }
    const bool tens = d == 5 || d == 6 || d == 7;
    if (In(lists.c1, n))
        return 1;
    // Stands before the test of h, so 6901 is class 2 although its hundreds digit is 9.
    if (In(lists.c2, n) || (t == 6 && u < 4))
        return 2;
    if (In(lists.c3, n) || (t == 8 && (u == 6 || u == 7)))
        return 3;
    if (In(lists.c4, n))
        return 4;
    if (In(lists.c0, n))
        return 0;
    if (h == 9)
        return -1;
    // Goes ahead of the tens rules: 2051 is class 1 here, while 1051 falls through to class 2 and
    // 1056 to class 3.
    if (t == 2)
        return 1;
    if (t == 5 && u < 4)
        return 1;
    if (tens && (u == 1 || u == 2 || u == 3))
        return 2;
    if (tens && (u == 6 || u == 7))
        return 3;
    return 0;
}

std::string VideoSettingModel(bool answered, const std::string &reply, const std::string &storedModel)
{
    std::string model = storedModel;
    const size_t at = answered ? reply.find("productmodel=") : std::string::npos;
    if (at != std::string::npos) {
        const size_t value = at + strlen("productmodel=");
        // Without a line end after the value, find_first_of gives npos; the length is then huge
        // and substr stops at the end of the reply.
        model = reply.substr(value, reply.find_first_of("\r\n", value) - value);
    }
    if (model.size() > VIDEO_MODEL_MAX)
        model.resize(VIDEO_MODEL_MAX);
    return model;
}

std::string QueryVideoSettingModel(const IpcDevInfo &camera)
{
    // QueryCameraModel falls back on MModel itself; both are cut alike.
    return VideoSettingModel(false, std::string(), QueryCameraModel(camera));
}

// ---- the lists ---------------------------------------------------------------------------------------------

std::vector<std::string> CodecItems(ModelKind kind)
{
    if (kind == ModelKind::Plain)
        return {"H.264", "MPEG4", "MJPEG", "H.265"};
    return {"H.264", "MJPEG", "H.265"};
}

// Has to follow the order of CodecItems. MJPEG is item 2 on plain models but item 1 on the others,
// whose list lacks MPEG4. Unknown numbers select H.264.
int CodecIndexOf(int codecNumber, ModelKind kind)
{
    const bool plain = kind == ModelKind::Plain;
    switch (codecNumber) {
    case 2: return 0;
    case 1: return 1;   // MPEG4 on plain models; the shorter list keeps the index
    case 0: return plain ? 2 : 1;
    case 3: return plain ? 3 : 2;
    default: return 0;
    }
}

int CodecNumberOf(const std::string &text)
{
    if (text == "H.264")
        return 2;
    if (text == "MPEG4")
        return 1;
    if (text == "MJPEG")
        return 0;
    if (text == "H.265")
        return 3;
    return -1;
}

// Builds the list from the largest size down, and SelectContaining falls back on its first item.
// Class 0, Plain, with H.264 gives 5M, 3M(2048*1536), 1080P, 2M, 1.3M, 720P and D1; with MPEG4 the
// 5M and 3M items drop out. The list therefore has to be rebuilt when the codec changes.
std::vector<std::string> MainFrameSizes(int modelClass, ModelKind kind, const std::string &codecShown)
{
    const bool b = kind == ModelKind::B;
    const std::vector<std::string> low = {"1.3M(1280*960)", "720P(1280*720)", "D1(704*576)"};
    if (modelClass == -1)
        return {"720P(1280*720)", "D1(704*576)"};
    if (modelClass == 1)
        return low;
    std::vector<std::string> out;
    if (modelClass == 0 || modelClass == 6) {
        if (modelClass == 6)
            Append(out, {"8M(3840*2160)", "6M(3072*2048)"});
        if (codecShown == "H.264" || codecShown == "H.265")
            out.push_back(k5M);
    }
    if ((modelClass == 4 || modelClass == 0 || modelClass == 6) && b)
        out.push_back(k4M);
    if (modelClass != 2 && codecShown != "MPEG4")
        out.push_back(b ? k3MB : k3MOther);
    out.push_back("1080P(1920*1080)");
    if (!b)
        out.push_back("2M(1600*1200)");
    Append(out, low);
    return out;
}

// Each list starts at 1, so a rate's index is the rate minus one. It ends at 8, 20 or 30: class 3,
// Plain, ends at 20 for 3M(2048*1536) and at 30 for 1080P.
std::vector<std::string> MainFrameRates(int modelClass, ModelKind kind, const std::string &sizeShown,
                                        bool *streamListOff)
{
    std::vector<std::string> out = Numbers(1, 8);
    const bool off = modelClass == 0 && sizeShown == k5M;
    // Written on both outcomes, so a caller's flag left from an earlier size is cleared.
    if (streamListOff)
        *streamListOff = off;
    if (off)
        return out;
    const bool to20 = ((modelClass == 0 || modelClass == 3) && Is3M(sizeShown) && kind != ModelKind::B) ||
                      (modelClass == 4 && sizeShown == k4M);
    Append(out, Numbers(9, to20 ? 20 : 30));
    return out;
}

std::vector<std::string> MainBitRates(int modelClass, const std::string &sizeShown)
{
    std::vector<std::string> out = {"16",   "32",   "64",   "128",  "256",  "512", "1024",
                                    "1536", "2048", "3072", "4096", "5120", "6144"};
    // Class 3 at 3M ends at 6144; the others go on to 16384.
    if (!(modelClass == 3 && Is3M(sizeShown)))
        Append(out, {"7168", "8192", "10240", "12288", "14336", "16384"});
    return out;
}

std::vector<std::string> SubFrameSizes(ModelKind kind)
{
    if (kind == ModelKind::Plain)
        return {"640*480", "640*360", "320*240", "320*192"};
    return std::vector<std::string>(std::begin(kSubSizes), std::end(kSubSizes));
}

std::vector<std::string> SubFrameRates()
{
    return Numbers(1, 30);
}

std::vector<std::string> SubBitRates(ModelKind kind)
{
    if (kind == ModelKind::Plain)
        return {"16", "32", "64", "128", "192", "256", "320", "384", "448", "512", "768", "1024"};
    return {"16", "32", "64", "128", "256", "384", "512", "768", "1024", "1536", "2048"};
}

// Works on the bare size inside an item: "1280*720" finds "720P(1280*720)". An empty stored text
// is contained in any item and so selects the first.
int SelectContaining(const std::vector<std::string> &items, const std::string &stored)
{
    for (size_t i = 0; i < items.size(); i++)
        if (items[i].find(stored) != std::string::npos)
            return (int)i;
    return 0;
}

// Only the start has to match, so the order of items decides: "1" in the frame rates takes "1"
// before "10". An item shorter than the stored text cannot match.
int SelectBeginning(const std::vector<std::string> &items, const std::string &stored, int fallback)
{
    for (size_t i = 0; i < items.size(); i++)
        if (items[i].compare(0, stored.size(), stored) == 0)
            return (int)i;
    // With an empty list and a negative fallback the result is -1, which is no valid index.
    return fallback < 0 ? (int)items.size() - 1 : fallback;
}

int IndexOf(const std::vector<std::string> &items, const std::string &text)
{
    auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : (int)(it - items.begin());
}

std::string MainSizeOf(const std::string &item)
{
    static const char *const kItems[] = {"8M(3840*2160)",   "6M(3072*2048)", k5M,
                                         k4M,               k3MOther,        k3MB,
                                         "1080P(1920*1080)", "2M(1600*1200)", "1.3M(1280*960)",
                                         "720P(1280*720)",  "D1(704*576)"};
    // Only known items are cut, so the bracket is sure to be there. "5M(2560*1920)" has 13
    // characters and open 2, so 9 are taken from position 3: "2560*1920".
    for (const char *known : kItems)
        if (item == known) {
            const size_t open = item.find('(');
            return item.substr(open + 1, item.size() - open - 2);
        }
    return "1280*720";
}

std::string SubSizeOf(const std::string &item)
{
    for (const char *known : kSubSizes)
        if (item == known)
            return item;
    return "320*240";
}

// ---- the title and the record -------------------------------------------------------------------------------

TitleCheck CheckOsdTitle(const std::string &title, bool shown)
{
    // Checked even when the title is hidden, since MakeVideoEncoderRecord copies the text either
    // way.
    if (title.find_first_of("\\\"=%&") != std::string::npos)
        return TitleCheck::BadCharacter;
    if (shown && title.empty())
        return TitleCheck::Empty;
    return TitleCheck::Ok;
}

// The memset leaves fields not set here at zero. c.ipcId is not copied, so the caller has to
// deliver the camera's id itself.
VideoEncoderRecord MakeVideoEncoderRecord(const VideoChoices &c)
{
    VideoEncoderRecord r;
    memset(&r, 0, sizeof r);
    r.nUnused = kVideoFrequencyHz;
    r.nStream = c.stream == 1 ? 1 : 0;
    // An unknown codec text gives -1, which becomes 0, the number of MJPEG.
    r.nCodec = std::max(0, CodecNumberOf(c.codec));
    // The two streams use different item texts, so the converter must follow nStream; the wrong
    // one would return its fixed default size.
    const std::string size = r.nStream == 1 ? SubSizeOf(c.frameSize) : MainSizeOf(c.frameSize);
    snprintf(r.szResolution, sizeof r.szResolution, "%s", size.c_str());
    r.nFrameRate = atoi(c.frameRate.c_str());
    r.nBitRate = atoi(c.bitRate.c_str());
    r.nOverlayOn = c.titleShown ? 1 : 0;
    snprintf(r.szOverlayText, sizeof r.szOverlayText, "%s", c.title.c_str());
    r.nOverlayPos = c.titlePos;
    r.nDateOn = c.timeShown ? 1 : 0;
    r.nDateFormat = c.dateFormat;
    r.nDatePos = c.datePos;
    return r;
}

} // namespace clientcore
