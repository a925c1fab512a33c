/*
 * Fills Media records from the camera's profile answers and builds the stream and encoder
 * requests, using SoapAnswer for reading and SoapRequest for writing. Changing an encoder is a
 * read, edit and write path: the configuration element found in one answer is copied into the next
 * request, and only the values in Media are overwritten, so whatever else the camera sent goes
 * back as it came. The helpers at the top edit that copy and put missing elements at the position
 * the schema asks for. The parsers clear their output first and return false when the expected
 * content is absent.
 */
#include "MediaMessages.h"

#include <string.h>

namespace onvifcore {

namespace {
const size_t kMaxProfiles = 64;

struct EncodingEntry {
    const char *name;
    int number;
};
// EncodingName uses an encoding number as an index here, so the first three rows must stay at the
// positions given by their constants. Aliases such as HEVC belong after them; EncodingNumber
// searches the whole table.
const EncodingEntry kEncodings[] = {
    {"JPEG", ONVIF_ENCODING_JPEG}, {"MPEG4", ONVIF_ENCODING_MPEG4}, {"H264", ONVIF_ENCODING_H264},
    {"H265", ONVIF_ENCODING_H265}, {"HEVC", ONVIF_ENCODING_H265},
};

// Compares the namespace URI and not the prefix, since each camera picks its own prefixes. The
// type test comes first and skips the whitespace text nodes between elements.
bool IsSchemaElement(xmlNodePtr node, const char *name)
{
    return node && node->type == XML_ELEMENT_NODE && node->ns && strcmp((const char *)node->ns->href, ns::kSchema) == 0 &&
           strcmp((const char *)node->name, name) == 0;
}

// Looks at direct children only, so an element of the same name deeper down is not found. A null
// parent gives null.
xmlNodePtr Child(xmlNodePtr parent, const char *name)
{
    for (xmlNodePtr child = parent ? parent->children : nullptr; child; child = child->next)
        if (IsSchemaElement(child, name))
            return child;
    return nullptr;
}

// The child name of parent, made (in the schema namespace) before the first
// child named in later when missing, so the schema's order holds.
xmlNodePtr Ensure(xmlNodePtr parent, const char *name, const char *const *later)
{
    xmlNodePtr found = Child(parent, name);
    if (found)
        return found;
    // Reuses a declaration already in scope, whatever its prefix, and declares tt on parent only
    // when there is none.
    xmlNsPtr tt = xmlSearchNsByHref(parent->doc, parent, BAD_CAST ns::kSchema);
    if (!tt)
        tt = xmlNewNs(parent, BAD_CAST ns::kSchema, BAD_CAST "tt");
    xmlNodePtr node = xmlNewDocNode(parent->doc, tt, BAD_CAST name, nullptr);
    // The first name in later that exists decides the place. With Encoding and Multicast present,
    // a new RateControl passes over MPEG4 and H264, finds Multicast and goes in before it. With no
    // match the node is appended.
    for (const char *const *next = later; next && *next; next++) {
        xmlNodePtr before = Child(parent, *next);
        if (before)
            return xmlAddPrevSibling(before, node);
    }
    return xmlAddChild(parent, node);
}

void SetText(xmlNodePtr node, const std::string &text)
{
    // Escaped by libxml2 (the node's children are replaced).
    xmlChar *escaped = xmlEncodeSpecialChars(node->doc, BAD_CAST text.c_str());
    // xmlNodeSetContent reads its argument as markup with entities, so a raw ampersand would be
    // misread without the escaping above.
    xmlNodeSetContent(node, escaped);
    xmlFree(escaped);
}
} // namespace

// Ignores case, so "h264" matches too. H265 and HEVC give the same number.
int EncodingNumber(const std::string &name)
{
    for (const EncodingEntry &e : kEncodings)
        if (strcasecmp(e.name, name.c_str()) == 0)
            return e.number;
    return -1;
}

const char *EncodingName(int number)
{
    if (number == ONVIF_ENCODING_JPEG || number == ONVIF_ENCODING_MPEG4 || number == ONVIF_ENCODING_H264)
        return kEncodings[number].name;
    return nullptr;
}

// An answer with another root, such as a fault, gives false, while a proper answer without
// profiles gives true and an empty list.
bool ParseProfiles(const SoapAnswer &answer, std::vector<Media> *profiles)
{
    profiles->clear();
    if (!answer.Find("self::trt:GetProfilesResponse"))
        return false;
    for (xmlNodePtr profile : answer.FindAll("trt:Profiles")) {
        if (profiles->size() >= kMaxProfiles)
            break;
        // The later requests name a profile by its token, so one without a token is skipped; it
        // does not count towards the limit.
        std::string token = SoapAnswer::Attr(profile, "token");
        if (token.empty())
            continue;
        Media m;
        // Zeroes the numbers and texts, so a value the camera leaves out reads as 0 or empty.
        memset(&m, 0, sizeof m);
        // The same -1 that EncodingNumber gives for an unknown name, so a profile without an
        // encoder is not taken for a known encoding.
        m.nEncoding = -1;
        CopyText(m.szProfileToken, sizeof m.szProfileToken, token);
        CopyText(m.szName, sizeof m.szName, answer.Text("tt:Name", profile));
        CopyText(m.szSourceToken, sizeof m.szSourceToken,
                 answer.Text("tt:VideoSourceConfiguration/tt:SourceToken", profile));
        xmlNodePtr encoder = answer.Find("tt:VideoEncoderConfiguration", profile);
        if (encoder) {
            CopyText(m.szToken, sizeof m.szToken, SoapAnswer::Attr(encoder, "token"));
            m.nEncoding = EncodingNumber(answer.Text("tt:Encoding", encoder));
            // Int writes only on success, so a missing or malformed number keeps the 0 set by
            // memset.
            answer.Int("tt:Resolution/tt:Width", &m.nWidth, encoder);
            answer.Int("tt:Resolution/tt:Height", &m.nHeight, encoder);
            answer.Int("tt:RateControl/tt:FrameRateLimit", &m.nFrameRate, encoder);
            answer.Int("tt:RateControl/tt:BitrateLimit", &m.nBitrate, encoder);
        }
        profiles->push_back(m);
    }
    return true;
}

// Stream and Transport sit inside StreamSetup, while ProfileToken is its sibling directly under
// the operation.
void BuildGetStreamUri(SoapRequest &request, const std::string &profileToken)
{
    xmlNodePtr op = request.Operation();
    xmlNodePtr setup = request.Add(op, "trt", "StreamSetup");
    request.Add(setup, "tt", "Stream", "RTP-Unicast");
    xmlNodePtr transport = request.Add(setup, "tt", "Transport");
    request.Add(transport, "tt", "Protocol", "RTSP");
    request.Add(op, "trt", "ProfileToken", profileToken);
}

// A missing MediaUri gives an empty text, so *uri is overwritten even when the result is false.
bool ParseStreamUri(const SoapAnswer &answer, std::string *uri)
{
    *uri = answer.Text("trt:MediaUri/tt:Uri");
    return !uri->empty();
}

void BuildGetVideoEncoderConfiguration(SoapRequest &request, const std::string &token)
{
    request.Add(request.Operation(), "trt", "ConfigurationToken", token);
}

// The node belongs to the answer's document, so the answer must stay alive, and must not be parsed
// again, until BuildSetVideoEncoderConfiguration has copied it.
xmlNodePtr FindVideoEncoderConfiguration(const SoapAnswer &answer)
{
    return answer.Find("self::trt:GetVideoEncoderConfigurationResponse/trt:Configuration");
}

bool BuildSetVideoEncoderConfiguration(SoapRequest &request, xmlNodePtr current, const Media &settings)
{
    const char *encoding = EncodingName(settings.nEncoding);
    // Checked before anything is added, so a refused encoding such as H265 leaves the request as
    // it was.
    if (!encoding || !current)
        return false;
    // A deep copy, so the edits below do not touch the answer. The copy keeps its element name and
    // its token attribute.
    xmlNodePtr config = request.Adopt(request.Operation(), current);
    if (!config)
        return false;
    // The element order of the schema, so each one made here lands in its place.
    static const char *const afterEncoding[] = {"Resolution", "Quality", "RateControl", "MPEG4", "H264",
                                                "Multicast",  "SessionTimeout", nullptr};
    static const char *const afterResolution[] = {"Quality", "RateControl", "MPEG4", "H264", "Multicast",
                                                  "SessionTimeout", nullptr};
    static const char *const afterRate[] = {"MPEG4", "H264", "Multicast", "SessionTimeout", nullptr};
    static const char *const afterMpeg4[] = {"H264", "Multicast", "SessionTimeout", nullptr};
    static const char *const afterH264[] = {"Multicast", "SessionTimeout", nullptr};
    static const char *const widthLater[] = {"Height", nullptr};
    static const char *const frameLater[] = {"EncodingInterval", "BitrateLimit", nullptr};
    static const char *const none[] = {nullptr};

    // Each list holds the names that follow the element in the schema. Leaving a name out could
    // place a new element after one it has to precede.
    SetText(Ensure(config, "Encoding", afterEncoding), encoding);
    xmlNodePtr resolution = Ensure(config, "Resolution", afterResolution);
    SetText(Ensure(resolution, "Width", widthLater), std::to_string(settings.nWidth));
    SetText(Ensure(resolution, "Height", none), std::to_string(settings.nHeight));
    xmlNodePtr rate = Ensure(config, "RateControl", afterRate);
    SetText(Ensure(rate, "FrameRateLimit", frameLater), std::to_string(settings.nFrameRate));
    static const char *const bitrateLater[] = {nullptr};
    // The camera's own interval is kept; 1 is written only when there is none, and it lands before
    // an existing BitrateLimit.
    if (!Child(rate, "EncodingInterval")) {
        static const char *const intervalLater[] = {"BitrateLimit", nullptr};
        SetText(Ensure(rate, "EncodingInterval", intervalLater), "1");
    }
    SetText(Ensure(rate, "BitrateLimit", bitrateLater), std::to_string(settings.nBitrate));
    // A change of encoding needs that encoding's own settings.
    int gov = settings.nFrameRate > 0 ? settings.nFrameRate : 25;
    // An H264 block that came with the configuration is kept with its GOV length and profile. A
    // new one gets a GOV as long as the frame rate, so 15 frames per second gives 15, about one
    // second of video, and 25 when no rate is set.
    if (settings.nEncoding == ONVIF_ENCODING_H264 && !Child(config, "H264")) {
        xmlNodePtr h264 = Ensure(config, "H264", afterH264);
        static const char *const profileLater[] = {"H264Profile", nullptr};
        SetText(Ensure(h264, "GovLength", profileLater), std::to_string(gov));
        SetText(Ensure(h264, "H264Profile", none), "Main");
    }
    if (settings.nEncoding == ONVIF_ENCODING_MPEG4 && !Child(config, "MPEG4")) {
        xmlNodePtr mpeg4 = Ensure(config, "MPEG4", afterMpeg4);
        static const char *const profileLater[] = {"Mpeg4Profile", nullptr};
        SetText(Ensure(mpeg4, "GovLength", profileLater), std::to_string(gov));
        SetText(Ensure(mpeg4, "Mpeg4Profile", none), "SP");
    }
    request.AddBool(request.Operation(), "trt", "ForcePersistence", true);
    return request.ok();
}

} // namespace onvifcore
