// SOAP 1.2 messages as libxml2 documents: a request is built element by
// element (every value goes in as text or attribute content, so libxml2
// escapes it), an answer is read by XPath with our own prefixes registered, so
// the camera may use any prefixes it likes. No threads, no sockets.
#ifndef ONVIFCORE_SOAP_MESSAGE_H
#define ONVIFCORE_SOAP_MESSAGE_H

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <string>
#include <vector>

namespace onvifcore {

// Namespaces by the prefixes used in requests and in XPath expressions.
namespace ns {
extern const char kEnv[];          // SOAP 1.2 envelope ("s")
extern const char kEnv11[];        // SOAP 1.1 envelope ("s11"), read only
extern const char kDevice[];       // "tds"
extern const char kMedia[];        // "trt"
extern const char kSchema[];       // "tt"
extern const char kPtz[];          // "tptz"
extern const char kImaging[];      // "timg"
extern const char kError[];        // "ter"
extern const char kWsse[];         // "wsse"
extern const char kWsu[];          // "wsu"
// The namespace URI of a prefix above; NULL for an unknown prefix.
const char *Uri(const char *prefix);
} // namespace ns

// Called once before libxml2 is used by any thread.
void InitXml();

class SoapRequest {
public:
    // An envelope whose body holds the element prefix:operation; the SOAP
    // action is the namespace followed by "/" and the operation.
    SoapRequest(const char *prefix, const char *operation);
    ~SoapRequest();
    SoapRequest(const SoapRequest &) = delete;
    SoapRequest &operator=(const SoapRequest &) = delete;

    xmlNodePtr Operation() const { return m_pOperation; }
    xmlNodePtr Header() const { return m_pHeader; }
    const std::string &Action() const { return m_Action; }

    // A child prefix:name of parent, with text when given. A text that is not
    // UTF-8 makes the request bad (ok() false) and is left out.
    xmlNodePtr Add(xmlNodePtr parent, const char *prefix, const char *name, const char *text = nullptr);
    xmlNodePtr Add(xmlNodePtr parent, const char *prefix, const char *name, const std::string &text)
    {
        return Add(parent, prefix, name, text.c_str());
    }
    xmlNodePtr AddNumber(xmlNodePtr parent, const char *prefix, const char *name, double value);
    xmlNodePtr AddInt(xmlNodePtr parent, const char *prefix, const char *name, long value);
    xmlNodePtr AddBool(xmlNodePtr parent, const char *prefix, const char *name, bool value);
    void Attr(xmlNodePtr node, const char *name, const char *value);
    void AttrNumber(xmlNodePtr node, const char *name, double value);
    // Puts a deep copy of a node of another document under parent.
    xmlNodePtr Adopt(xmlNodePtr parent, xmlNodePtr foreign);

    // The namespace of prefix declared on the envelope (declared on first use).
    xmlNsPtr Ns(const char *prefix);

    bool ok() const { return m_bOk; }
    std::string Serialize() const;

private:
    xmlDocPtr m_pDoc;
    xmlNodePtr m_pEnvelope;
    xmlNodePtr m_pHeader;
    xmlNodePtr m_pOperation;
    std::string m_Action;
    bool m_bOk;
};

class SoapAnswer {
public:
    SoapAnswer();
    ~SoapAnswer();
    SoapAnswer(const SoapAnswer &) = delete;
    SoapAnswer &operator=(const SoapAnswer &) = delete;

    // Parses a SOAP 1.2 (or 1.1) envelope; false when it is not one. No
    // network access, no entity expansion.
    bool Parse(const char *data, size_t size);

    // The first element of the body; NULL before a successful Parse.
    xmlNodePtr Content() const { return m_pContent; }
    bool IsFault() const;
    // "Sender ter:NotAuthorized: reason" for the log.
    std::string FaultText() const;
    // The fault's codes, each as "prefix:name" with our prefixes (or
    // "{uri}name" for namespaces we do not know).
    std::vector<std::string> FaultCodes() const;
    bool IsAuthFault() const;

    // XPath below ctx (the body content when NULL). Our prefixes above.
    xmlNodePtr Find(const char *xpath, xmlNodePtr ctx = nullptr) const;
    std::vector<xmlNodePtr> FindAll(const char *xpath, xmlNodePtr ctx = nullptr) const;
    // The text of the first match, trimmed; empty when none.
    std::string Text(const char *xpath, xmlNodePtr ctx = nullptr) const;
    bool Float(const char *xpath, float *value, xmlNodePtr ctx = nullptr) const;
    bool Int(const char *xpath, int *value, xmlNodePtr ctx = nullptr) const;

    // An attribute of node without namespace; empty when missing.
    static std::string Attr(xmlNodePtr node, const char *name);
    static std::string NodeText(xmlNodePtr node);

private:
    xmlXPathObjectPtr Eval(const char *xpath, xmlNodePtr ctx) const;
    std::string ResolveQName(xmlNodePtr node, const std::string &qname) const;

    xmlDocPtr m_pDoc;
    xmlXPathContextPtr m_pXPath;
    xmlNodePtr m_pContent;
};

// Text helpers shared by the message modules.
bool ParseFloat(const std::string &text, float *value);
bool ParseInt(const std::string &text, int *value);
std::string FormatNumber(double value);
// Copies text into a field of size bytes, cut on a UTF-8 character boundary.
void CopyText(char *field, int size, const std::string &text);

} // namespace onvifcore

#endif
