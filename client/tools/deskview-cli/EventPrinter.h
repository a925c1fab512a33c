// Prints every signal of the core's event objects as one line on standard
// output ("event NAME key=value ..."), in the order they arrive on the
// thread the printer lives in.
#pragma once

#include <QObject>

namespace clientcore {
class CDeviceEvents;
class CLiveEvents;
class CServerEvents;
}

class EventPrinter : public QObject {
    Q_OBJECT
public:
    EventPrinter(clientcore::CServerEvents &server, clientcore::CDeviceEvents &device, clientcore::CLiveEvents &live);
};

// One line, flushed.
void PrintLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
