/*
 * Wraps libxml2 for SOAP: SoapRequest builds an envelope and serializes it, SoapAnswer parses a
 * reply and reads it with XPath. One prefix table serves both, so callers write prefixes such as
 * tt whatever the camera uses. Parse must succeed before the queries are meaningful; it sets the
 * first element in Body as the default context for relative paths. Nodes handed out belong to
 * their request or answer and die with it. The number and text helpers at the end are shared by
 * the message code and do not depend on the locale.
 */
#include "SoapMessage.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <libxml/xpathInternals.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

namespace onvifcore {

namespace ns {
const char kEnv[] = "http://www.w3.org/2003/05/soap-envelope";
const char kEnv11[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kDevice[] = "http://www.onvif.org/ver10/device/wsdl";
const char kMedia[] = "http://www.onvif.org/ver10/media/wsdl";
const char kSchema[] = "http://www.onvif.org/ver10/schema";
const char kPtz[] = "http://www.onvif.org/ver20/ptz/wsdl";
const char kImaging[] = "http://www.onvif.org/ver20/imaging/wsdl";
const char kError[] = "http://www.onvif.org/ver10/error";
const char kWsse[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const char kWsu[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";

namespace {
struct Prefix {
    const char *prefix;
    const char *uri;
};
// Read in both directions: prefix to URI for requests and XPath, URI to prefix for fault codes. A
// prefix missing here cannot be used in a query.
const Prefix kPrefixes[] = {
    {"s", kEnv},       {"s11", kEnv11},    {"tds", kDevice}, {"trt", kMedia}, {"tt", kSchema},
    {"tptz", kPtz},    {"timg", kImaging}, {"ter", kError},  {"wsse", kWsse}, {"wsu", kWsu},
};
} // namespace

const char *Uri(const char *prefix)
{
    for (const Prefix &p : kPrefixes)
        if (strcmp(p.prefix, prefix) == 0)
            return p.uri;
    return nullptr;
}

static const char *PrefixOf(const char *uri)
{
    for (const Prefix &p : kPrefixes)
        if (strcmp(p.uri, uri) == 0)
            return p.prefix;
    return nullptr;
}
} // namespace ns

void InitXml()
{
    // Parser setup has to happen once, before threads use libxml2 together; call_once makes later
    // callers wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// ---- requests ------------------------------------------------------------

SoapRequest::SoapRequest(const char *prefix, const char *operation) : m_bOk(true)
{
    InitXml();
    m_pDoc = xmlNewDoc(BAD_CAST "1.0");
    m_pEnvelope = xmlNewNode(nullptr, BAD_CAST "Envelope");
    // From here the document owns the tree, so the destructor's xmlFreeDoc releases every node
    // attached to it.
    xmlDocSetRootElement(m_pDoc, m_pEnvelope);
    xmlNsPtr env = xmlNewNs(m_pEnvelope, BAD_CAST ns::kEnv, BAD_CAST "s");
    xmlSetNs(m_pEnvelope, env);
    m_pHeader = xmlNewChild(m_pEnvelope, env, BAD_CAST "Header", nullptr);
    xmlNodePtr body = xmlNewChild(m_pEnvelope, env, BAD_CAST "Body", nullptr);
    // Ns declares the service prefix on the envelope, so the envelope must already be in place.
    m_pOperation = xmlNewChild(body, Ns(prefix), BAD_CAST operation, nullptr);
    const char *uri = ns::Uri(prefix);
    // Namespace, slash and operation name: for trt and GetProfiles, the media namespace followed
    // by "/GetProfiles".
    m_Action = std::string(uri ? uri : "") + "/" + operation;
}

SoapRequest::~SoapRequest()
{
    xmlFreeDoc(m_pDoc);
}

// Declares each prefix once, on the envelope, where all elements below can use it. An unknown
// prefix gives null, and xmlNewChild then takes the parent's namespace.
xmlNsPtr SoapRequest::Ns(const char *prefix)
{
    xmlNsPtr found = xmlSearchNs(m_pDoc, m_pEnvelope, BAD_CAST prefix);
    if (found)
        return found;
    const char *uri = ns::Uri(prefix);
    return uri ? xmlNewNs(m_pEnvelope, BAD_CAST uri, BAD_CAST prefix) : nullptr;
}

xmlNodePtr SoapRequest::Add(xmlNodePtr parent, const char *prefix, const char *name, const char *text)
{
    // Created without content because xmlNewChild would read text as markup with entities. Text
    // that is not valid UTF-8 leaves the element empty and marks the request as failed, so callers
    // can chain calls and check once at the end.
    xmlNodePtr node = xmlNewChild(parent, Ns(prefix), BAD_CAST name, nullptr);
    if (text) {
        if (xmlCheckUTF8(BAD_CAST text))
            xmlNodeAddContent(node, BAD_CAST text);   // content, escaped on output
        else
            m_bOk = false;
    }
    return node;
}

xmlNodePtr SoapRequest::AddNumber(xmlNodePtr parent, const char *prefix, const char *name, double value)
{
    return Add(parent, prefix, name, FormatNumber(value));
}

xmlNodePtr SoapRequest::AddInt(xmlNodePtr parent, const char *prefix, const char *name, long value)
{
    return Add(parent, prefix, name, std::to_string(value));
}

xmlNodePtr SoapRequest::AddBool(xmlNodePtr parent, const char *prefix, const char *name, bool value)
{
    return Add(parent, prefix, name, value ? "true" : "false");
}

void SoapRequest::Attr(xmlNodePtr node, const char *name, const char *value)
{
    if (!value || !xmlCheckUTF8(BAD_CAST value)) {
        m_bOk = false;
        return;
    }
    xmlSetProp(node, BAD_CAST name, BAD_CAST value);   // attribute values are escaped on output
}

void SoapRequest::AttrNumber(xmlNodePtr node, const char *name, double value)
{
    Attr(node, name, FormatNumber(value).c_str());
}

// Copies the node with its attributes and children into this document; the foreign tree stays
// unchanged and keeps its owner.
xmlNodePtr SoapRequest::Adopt(xmlNodePtr parent, xmlNodePtr foreign)
{
    xmlNodePtr copy = xmlDocCopyNode(foreign, m_pDoc, 1);
    if (!copy) {
        m_bOk = false;
        return nullptr;
    }
    // Attach first: the namespace repair below searches the ancestors for declarations.
    xmlAddChild(parent, copy);
    // The copy may use prefixes declared above the original: declare them here.
    xmlReconciliateNs(m_pDoc, copy);
    return copy;
}

std::string SoapRequest::Serialize() const
{
    xmlChar *text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(m_pDoc, &text, &size, "UTF-8");
    // A failed dump leaves text null and gives an empty string.
    std::string out(text ? reinterpret_cast<const char *>(text) : "", text ? (size_t)size : 0);
    xmlFree(text);
    return out;
}

// ---- answers -------------------------------------------------------------

SoapAnswer::SoapAnswer() : m_pDoc(nullptr), m_pXPath(nullptr), m_pContent(nullptr)
{
}

SoapAnswer::~SoapAnswer()
{
    // The XPath context points into the document, so it goes first.
    if (m_pXPath)
        xmlXPathFreeContext(m_pXPath);
    if (m_pDoc)
        xmlFreeDoc(m_pDoc);
}

// Can be called again on the same object, but nodes from the earlier answer become invalid. True
// means Body holds an element, and that element may be a fault.
bool SoapAnswer::Parse(const char *data, size_t size)
{
    InitXml();
    if (m_pXPath)
        xmlXPathFreeContext(m_pXPath);
    if (m_pDoc)
        xmlFreeDoc(m_pDoc);
    // Cleared before the first early return, so a failed parse leaves no pointers to freed memory.
    m_pXPath = nullptr;
    m_pContent = nullptr;
    m_pDoc = nullptr;
    // xmlReadMemory takes its length as an int.
    if (!data || size == 0 || size > (size_t)INT32_MAX)
        return false;
    // No entity substitution and no network: a camera cannot make us read
    // files or fetch anything; errors stay out of the program's output.
    m_pDoc = xmlReadMemory(data, (int)size, "answer.xml", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!m_pDoc)
        return false;
    m_pXPath = xmlXPathNewContext(m_pDoc);
    if (!m_pXPath)
        return false;
    for (const ns::Prefix &p : ns::kPrefixes)
        xmlXPathRegisterNs(m_pXPath, BAD_CAST p.prefix, BAD_CAST p.uri);
    // The root is passed explicitly because m_pContent, the default context, is not set yet. Both
    // SOAP versions are accepted.
    xmlNodePtr body = Find("/s:Envelope/s:Body | /s11:Envelope/s11:Body", xmlDocGetRootElement(m_pDoc));
    if (!body)
        return false;
    // Skips whitespace and comments ahead of the first element.
    for (xmlNodePtr child = body->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) {
            m_pContent = child;
            break;
        }
    return m_pContent != nullptr;
}

bool SoapAnswer::IsFault() const
{
    return m_pContent && m_pContent->ns && strcmp((const char *)m_pContent->name, "Fault") == 0 &&
           (strcmp((const char *)m_pContent->ns->href, ns::kEnv) == 0 ||
            strcmp((const char *)m_pContent->ns->href, ns::kEnv11) == 0);
}

// A code's prefix has meaning only where it was written, so it is looked up from that node. If the
// camera binds x to the ONVIF error namespace, "x:NotAuthorized" becomes "ter:NotAuthorized". An
// undeclared prefix leaves the text as is, and a namespace outside the table is written in braces.
std::string SoapAnswer::ResolveQName(xmlNodePtr node, const std::string &qname) const
{
    size_t colon = qname.find(':');
    std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
    std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
    xmlNsPtr found = xmlSearchNs(m_pDoc, node, prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
    if (!found || !found->href)
        return qname;
    const char *ours = ns::PrefixOf((const char *)found->href);
    if (ours)
        return std::string(ours) + ":" + local;
    return "{" + std::string((const char *)found->href) + "}" + local;
}

std::vector<std::string> SoapAnswer::FaultCodes() const
{
    std::vector<std::string> codes;
    if (!IsFault())
        return codes;
    // SOAP 1.2: Code/Value, then Subcode/Value at any depth; SOAP 1.1: faultcode.
    for (xmlNodePtr value : FindAll(".//s:Value | faultcode"))
        codes.push_back(ResolveQName(value, NodeText(value)));
    return codes;
}

bool SoapAnswer::IsAuthFault() const
{
    for (const std::string &code : FaultCodes()) {
        size_t colon = code.rfind(':');
        // Only the local name is compared, so "ter:NotAuthorized" matches by the part after its
        // colon.
        std::string local = colon == std::string::npos ? code : code.substr(colon + 1);
        if (local == "NotAuthorized" || local == "FailedAuthentication" || local == "InvalidSecurity" ||
            local == "InvalidSecurityToken")
            return true;
    }
    return false;
}

// Joins the codes with spaces and adds the reason: "s:Sender", "ter:NotAuthorized" and "Denied"
// give "s:Sender ter:NotAuthorized: Denied".
std::string SoapAnswer::FaultText() const
{
    std::string text;
    for (const std::string &code : FaultCodes())
        text += (text.empty() ? "" : " ") + code;
    std::string reason = Text(".//s:Reason/s:Text | faultstring");
    if (!reason.empty())
        text += ": " + reason;
    return text;
}

// The caller frees the result. Although const, this changes the context node in the shared XPath
// context, so one answer must not be queried by two threads at once.
xmlXPathObjectPtr SoapAnswer::Eval(const char *xpath, xmlNodePtr ctx) const
{
    if (!m_pXPath)
        return nullptr;
    m_pXPath->node = ctx ? ctx : m_pContent;
    if (!m_pXPath->node)
        return nullptr;
    return xmlXPathEvalExpression(BAD_CAST xpath, m_pXPath);
}

xmlNodePtr SoapAnswer::Find(const char *xpath, xmlNodePtr ctx) const
{
    xmlXPathObjectPtr result = Eval(xpath, ctx);
    xmlNodePtr node = nullptr;
    if (result && result->type == XPATH_NODESET && result->nodesetval && result->nodesetval->nodeNr > 0)
        node = result->nodesetval->nodeTab[0];
    // Frees the result set but not the nodes in it, which belong to the document.
    if (result)
        xmlXPathFreeObject(result);
    return node;
}

std::vector<xmlNodePtr> SoapAnswer::FindAll(const char *xpath, xmlNodePtr ctx) const
{
    std::vector<xmlNodePtr> nodes;
    xmlXPathObjectPtr result = Eval(xpath, ctx);
    if (result && result->type == XPATH_NODESET && result->nodesetval)
        for (int i = 0; i < result->nodesetval->nodeNr; i++)
            nodes.push_back(result->nodesetval->nodeTab[i]);
    if (result)
        xmlXPathFreeObject(result);
    return nodes;
}

// Gathers the text of all descendants and trims the whitespace that pretty-printed answers put
// around values. Null, empty and blank nodes all give an empty string.
std::string SoapAnswer::NodeText(xmlNodePtr node)
{
    if (!node)
        return "";
    xmlChar *content = xmlNodeGetContent(node);
    std::string text(content ? (const char *)content : "");
    xmlFree(content);
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string SoapAnswer::Text(const char *xpath, xmlNodePtr ctx) const
{
    return NodeText(Find(xpath, ctx));
}

// *value is untouched when the element is missing or malformed, so a caller can set its default
// beforehand. Int works alike.
bool SoapAnswer::Float(const char *xpath, float *value, xmlNodePtr ctx) const
{
    xmlNodePtr node = Find(xpath, ctx);
    return node && ParseFloat(NodeText(node), value);
}

bool SoapAnswer::Int(const char *xpath, int *value, xmlNodePtr ctx) const
{
    xmlNodePtr node = Find(xpath, ctx);
    return node && ParseInt(NodeText(node), value);
}

std::string SoapAnswer::Attr(xmlNodePtr node, const char *name)
{
    if (!node)
        return "";
    // Matches only attributes without a namespace. A missing attribute and an empty one both give
    // an empty string.
    xmlChar *value = xmlGetNoNsProp(node, BAD_CAST name);
    std::string text(value ? (const char *)value : "");
    xmlFree(value);
    return text;
}

// ---- text helpers --------------------------------------------------------

// Numbers are read and written without the process locale (a Qt program may
// have set one with a decimal comma).
bool ParseFloat(const std::string &text, float *value)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    // from_chars does not accept a leading plus sign.
    if (begin != end && *begin == '+')
        begin++;
    double d = 0;
    auto result = std::from_chars(begin, end, d);
    // The whole text must be a number, so "12abc" fails. from_chars also accepts "inf" and "nan",
    // hence the finite test, and the bound keeps the cast within float's range.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(d) || std::fabs(d) > 3.0e38)
        return false;
    *value = (float)d;
    return true;
}

bool ParseInt(const std::string &text, int *value)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (begin != end && *begin == '+')
        begin++;
    long long v = 0;
    auto result = std::from_chars(begin, end, v);
    if (result.ec == std::errc() && result.ptr == end && v >= INT32_MIN && v <= INT32_MAX) {
        *value = (int)v;
        return true;
    }
    // Some cameras write integers as decimals ("25.0").
    float f = 0;
    // For "25.0" from_chars stops at the dot, so the float path takes over and gives 25; "25.5"
    // rounds to 26. "3000000000" fails both range tests.
    if (ParseFloat(text, &f) && f >= (float)INT32_MIN && f <= (float)INT32_MAX) {
        *value = (int)std::lround(f);
        return true;
    }
    return false;
}

std::string FormatNumber(double value)
{
    // Three decimals are plenty for speeds and picture values; no "1e-05".
    double rounded = std::round(value * 1000.0) / 1000.0;
    // -0.0002 rounds to negative zero, which would print with a sign.
    if (rounded == 0)
        rounded = 0;   // no "-0"
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, 3);
    std::string text(buf, result.ptr);
    // The fixed three decimals guarantee a dot that stops the stripping, so "100.000" becomes
    // "100" and not "1"; "0.500" becomes "0.5".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

void CopyText(char *field, int size, const std::string &text)
{
    if (!field || size <= 0)
        return;
    // One byte is kept for the terminator. A five-byte text ending in a two-byte letter, put into
    // a field of five, starts with n = 4, finds a continuation byte there and backs up to 3, so
    // the letter is dropped whole.
    size_t n = text.size() < (size_t)size ? text.size() : (size_t)size - 1;
    // Do not split a UTF-8 sequence: back up over continuation bytes.
    if (n < text.size())
        while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80)
            n--;
    memcpy(field, text.data(), n);
    field[n] = 0;
}

} // namespace onvifcore
