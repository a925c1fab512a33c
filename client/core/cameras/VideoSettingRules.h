// What a camera's video settings dialog offers and sends, without widgets:
// the model class of a camera (which frame sizes, rates and bit rates it
// takes), the choice lists of each stream with the item a stored row selects,
// the on-screen title's check, and the record of CLT_SET_VIDEO_ENCODER built
// from what is shown. The dialog (client/ui/cameras/CCameraSetting) fills its
// lists from these; tests drive them as tables.
#ifndef CLIENTCORE_VIDEOSETTINGRULES_H
#define CLIENTCORE_VIDEOSETTINGRULES_H

#include <string>
#include <vector>

#include "ClientProtocol.h"

struct IpcDevInfo;

namespace clientcore {

// The model text is kept to this many bytes (char[32]).
enum { VIDEO_MODEL_MAX = 31 };
// The title edit takes at most this many characters.
enum { VIDEO_TITLE_MAX = 22 };

// The last letter of the model: the platform the lists follow.
enum class ModelKind { Plain, A, B };
ModelKind ModelKindOf(const std::string &model);

// The maker's model numbers that the digit rules do not place. They are the
// maker's data; empty lists leave only the digit rules.
struct ModelNumberLists {
    std::vector<int> b2, b4;                         // models ending in "B"
    std::vector<int> c0, c1, c2, c3, c4;             // the others
};
const ModelNumberLists &DefaultModelNumbers();

// -1 for an empty model, else 0, 1, 2, 3, 4 or 6 from the number after "RE-Z".
int GetModelClass(const std::string &model, const ModelNumberLists &lists = DefaultModelNumbers());

// The model the dialog uses: the camera's answer to "productmodel" when it
// gave one, else the row's MModel; at most VIDEO_MODEL_MAX bytes either way.
// answered: the camera answered 200; reply: the answer's first block.
std::string VideoSettingModel(bool answered, const std::string &reply, const std::string &storedModel);
// The camera's product model asked over its CGI (credentials given to the
// HTTP layer, 2.5 s time-outs), else the row's; blocks, so callers run it
// off the UI thread.
std::string QueryVideoSettingModel(const IpcDevInfo &camera);

// ---- the lists ------------------------------------------------------------------------------------------
// Codec texts and numbers: "H.264" 2, "MPEG4" 1, "MJPEG" 0, "H.265" 3.
std::vector<std::string> CodecItems(ModelKind kind);
// The item a stored codec number (the leading number of MCodec) selects.
int CodecIndexOf(int codecNumber, ModelKind kind);
// The number of a codec text; -1 for another text.
int CodecNumberOf(const std::string &text);

std::vector<std::string> MainFrameSizes(int modelClass, ModelKind kind, const std::string &codecShown);
// The primary frame rates for the size shown; *streamListOff when the size
// allows no secondary stream (class 0 at 5M: only up to "8").
std::vector<std::string> MainFrameRates(int modelClass, ModelKind kind, const std::string &sizeShown,
                                        bool *streamListOff);
std::vector<std::string> MainBitRates(int modelClass, const std::string &sizeShown);
std::vector<std::string> SubFrameSizes(ModelKind kind);
std::vector<std::string> SubFrameRates();
std::vector<std::string> SubBitRates(ModelKind kind);

// The first item that contains the stored text; 0 when none does.
int SelectContaining(const std::vector<std::string> &items, const std::string &stored);
// The first item that begins with the stored text; fallback (an index, -1 the
// last item) when none does.
int SelectBeginning(const std::vector<std::string> &items, const std::string &stored, int fallback);
// The index of text, -1 when absent.
int IndexOf(const std::vector<std::string> &items, const std::string &text);

// The size a frame-size item stands for: the primary items' parenthesised
// size ("1280*720" for another text); the secondary items themselves
// ("320*240" for another text).
std::string MainSizeOf(const std::string &item);
std::string SubSizeOf(const std::string &item);

// ---- the title and the record -----------------------------------------------------------------------
enum class TitleCheck { Ok, BadCharacter, Empty };
// title trimmed already; shown: check box 1066.
TitleCheck CheckOsdTitle(const std::string &title, bool shown);

// What the dialog shows when Apply is pressed.
struct VideoChoices {
    int ipcId = 0;
    int stream = 0;                 // 0 primary, 1 secondary
    std::string codec, frameSize, frameRate, bitRate;   // the shown texts
    bool titleShown = false;
    std::string title;              // trimmed, UTF-8, as typed
    int titlePos = 0;
    bool timeShown = false;
    int dateFormat = 0, datePos = 0;
};
// The record of command 52. The title goes in as typed: the server encodes
// it for the camera (an escape here would reach the camera as a backslash).
VideoEncoderRecord MakeVideoEncoderRecord(const VideoChoices &choices);

} // namespace clientcore

#endif
