/*
 * Turns the signals of three event sources into lines of text on standard output, one line per
 * event, in the form "event <signal> key=value ...". The constructor makes all the connections;
 * after that the object only has to stay alive. Each handler is a lambda that captures nothing and
 * formats the signal's own arguments through PrintLine, which ends and flushes the line. Qt
 * strings pass through Text first, because a printf format can't take them.
 */
#include "EventPrinter.h"

#include <stdarg.h>
#include <stdio.h>

#include "CDeviceEvents.h"
#include "CLiveEvents.h"
#include "CServerEvents.h"

using namespace clientcore;

// Formats must not end in a newline, since one is added here. The flush matters when output goes
// to a pipe or file: stdout is then fully buffered, and a reader would otherwise see events only
// once the buffer fills.
void PrintLine(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    fflush(stdout);
}

namespace {

// The result is a temporary that owns the bytes. Text(x).constData() is valid as an argument
// because the temporary lives until the whole PrintLine call has ended; a pointer kept beyond that
// statement would dangle.
QByteArray Text(const QString &s)
{
    return s.toUtf8();
}

} // namespace

// Passing this as the context ties each connection to the printer: it ends when either the sender
// or the printer is destroyed. It also picks the thread: a signal emitted in another thread is
// queued to the printer's own, whose event loop must run for the line to appear. The keys and
// their order are what a reader of the output matches on, so changing one changes the output
// format.
EventPrinter::EventPrinter(CServerEvents &s, CDeviceEvents &d, CLiveEvents &l)
{
    connect(&s, &CServerEvents::serverState, this,
            [](int id, int state) { PrintLine("event serverState server=%d state=%d", id, state); });
    connect(&s, &CServerEvents::serverLoginResult, this, [](QString ip, int port, int accepted) {
        PrintLine("event serverLoginResult address=%s port=%d accepted=%d", Text(ip).constData(), port, accepted);
    });
    // The answer's fields go to %s as they are, without Text, so they must be NUL-terminated and
    // their bytes are printed unconverted.
    connect(&s, &CServerEvents::probeAnswer, this, [](QString from, ServerInfoAnswer a) {
        PrintLine("event probeAnswer from=%s name=%s ip=%s port=%s", Text(from).constData(), a.szName, a.szIP,
                  a.szPort);
    });
    connect(&s, &CServerEvents::ipcNetworkDone, this,
            [](int id, int r) { PrintLine("event ipcNetworkDone server=%d result=%d", id, r); });
    connect(&s, &CServerEvents::videoEncoderDone, this, [](int id) { PrintLine("event videoEncoderDone server=%d", id); });
    // Free text such as dirs stands last on the line, as it may hold spaces.
    connect(&s, &CServerEvents::diskList, this, [](int id, QString dirs) {
        PrintLine("event diskList server=%d dirs=%s", id, Text(dirs).constData());
    });
    connect(&s, &CServerEvents::autoLoginSet, this, [](int r) { PrintLine("event autoLoginSet result=%d", r); });
    connect(&s, &CServerEvents::autoLoginInfo, this,
            [](AutoLoginInfoAnswer a) { PrintLine("event autoLoginInfo enable=%d", a.nEnable); });
    connect(&s, &CServerEvents::deviceSearchFinish, this,
            [](int id) { PrintLine("event deviceSearchFinish server=%d", id); });
    connect(&s, &CServerEvents::nasSaveDone, this, [](int id, int code, int r) {
        PrintLine("event nasSaveDone server=%d code=%d result=%d", id, code, r);
    });
    connect(&s, &CServerEvents::nasDeleteDone, this,
            [](int id, int r) { PrintLine("event nasDeleteDone server=%d result=%d", id, r); });
    connect(&s, &CServerEvents::nasMapDone, this,
            [](int id, int r) { PrintLine("event nasMapDone server=%d result=%d", id, r); });
    connect(&s, &CServerEvents::nasUnmapDone, this,
            [](int id, int r) { PrintLine("event nasUnmapDone server=%d result=%d", id, r); });
    // Only the arrival is reported; the answer's contents are left out.
    connect(&s, &CServerEvents::logicalDrives, this,
            [](int id, LogicalDrivesAnswer) { PrintLine("event logicalDrives server=%d", id); });
    // The signal's first argument is left unnamed and not printed, here and in the three tour
    // handlers below, so these lines don't carry it.
    connect(&s, &CServerEvents::presetList, this, [](int, PresetListAnswer a) {
        PrintLine("event presetList result=%d count=%d total=%d part=%d", a.nResult, a.nCount, a.nTotal, a.nPart);
    });
    connect(&s, &CServerEvents::tourList, this,
            [](int, TourListAnswer a) { PrintLine("event tourList result=%d count=%d", a.nResult, a.nCount); });
    connect(&s, &CServerEvents::tourPoints, this,
            [](int, TourPointsAnswer a) { PrintLine("event tourPoints result=%d count=%d", a.nResult, a.nCount); });
    connect(&s, &CServerEvents::setTourDone, this, [](int, int r) { PrintLine("event setTourDone result=%d", r); });
    // This line gives server, slot and view together. The stop and time lines below name only the
    // view, so a reader has to remember the pairing from here.
    connect(&s, &CServerEvents::playbackOpened, this, [](int id, int slot, int view, int sync) {
        PrintLine("event playbackOpened server=%d slot=%d view=%d sync=%d", id, slot, view, sync);
    });
    connect(&s, &CServerEvents::playbackStop, this, [](int view) { PrintLine("event playbackStop view=%d", view); });
    connect(&s, &CServerEvents::playbackTime, this,
            [](PlaybackTimeAnswer a) { PrintLine("event playbackTime view=%d time=%s", a.nView, a.szTime); });

    // In the group and server lines the name comes last: with "group=3 name=Front door" the value
    // is everything after "name=", not just the next word.
    connect(&d, &CDeviceEvents::groupAdded, this, [](int id, QString name) {
        PrintLine("event groupAdded group=%d name=%s", id, Text(name).constData());
    });
    connect(&d, &CDeviceEvents::groupRenamed, this, [](int id, QString name) {
        PrintLine("event groupRenamed group=%d name=%s", id, Text(name).constData());
    });
    connect(&d, &CDeviceEvents::groupRemoved, this, [](int id) { PrintLine("event groupRemoved group=%d", id); });
    connect(&d, &CDeviceEvents::serverAdded, this, [](int group, int id, QString name) {
        PrintLine("event serverAdded group=%d server=%d name=%s", group, id, Text(name).constData());
    });
    connect(&d, &CDeviceEvents::serverRenamed, this, [](int id, QString name) {
        PrintLine("event serverRenamed server=%d name=%s", id, Text(name).constData());
    });
    connect(&d, &CDeviceEvents::serverRemoved, this,
            [](int group, int id) { PrintLine("event serverRemoved group=%d server=%d", group, id); });
    // One line covers the whole move, with the old and new values side by side.
    connect(&d, &CDeviceEvents::serverMoved, this, [](int id, int from, int to) {
        PrintLine("event serverMoved server=%d from=%d to=%d", id, from, to);
    });
    // The three ids come from different fields of the row, while image is a separate argument of
    // the signal.
    connect(&d, &CDeviceEvents::channelAdded, this, [](NvrChannelRow row, int image) {
        PrintLine("event channelAdded server=%d channel=%d camera=%d status=%d image=%d", row.MNvrID, row.MNvrChannelID,
                  row.MNvrIpcID, row.MStatus, image);
    });
    connect(&d, &CDeviceEvents::channelRemoved, this,
            [](int server, int id) { PrintLine("event channelRemoved server=%d channel=%d", server, id); });
    connect(&d, &CDeviceEvents::channelImage, this,
            [](int id, int image) { PrintLine("event channelImage channel=%d image=%d", id, image); });
    // The code comes first in this signal and the channel second, unlike in the alarm and record
    // signals below. All are plain ints, so a swapped pair would compile and print wrong values.
    connect(&d, &CDeviceEvents::deviceNotify, this,
            [](int code, int id) { PrintLine("event deviceNotify code=%d channel=%d", code, id); });
    connect(&d, &CDeviceEvents::cameraAlarm, this,
            [](int id, int on) { PrintLine("event cameraAlarm channel=%d on=%d", id, on); });
    connect(&d, &CDeviceEvents::recordState, this,
            [](int id, int state) { PrintLine("event recordState channel=%d state=%d", id, state); });
    connect(&d, &CDeviceEvents::restoreViewStream, this,
            [](int id) { PrintLine("event restoreViewStream id=%d", id); });
    // The text may span several lines; newlines become spaces to keep one event on one line, so
    // "a\nb" prints as "text=a b". The replacement works on the temporary's own bytes, which last
    // until the call ends.
    connect(&d, &CDeviceEvents::reloadNotice, this, [](int id, QString text) {
        PrintLine("event reloadNotice server=%d text=%s", id, Text(text).replace('\n', ' ').constData());
    });
    connect(&d, &CDeviceEvents::serverCamerasReloaded, this,
            [](int id) { PrintLine("event serverCamerasReloaded server=%d", id); });

    connect(&l, &CLiveEvents::liveRemoveDevice, this,
            [](int kind, int id) { PrintLine("event liveRemoveDevice kind=%d id=%d", kind, id); });
    // The signal gives the state first, but the line prints the channel first, as recordState
    // does; hence the reversed arguments.
    connect(&l, &CLiveEvents::liveChannelState, this,
            [](int state, int id) { PrintLine("event liveChannelState channel=%d state=%d", id, state); });
    connect(&l, &CLiveEvents::motionAlarm, this, [](int id) { PrintLine("event motionAlarm channel=%d", id); });
    connect(&l, &CLiveEvents::removePendingAlarm, this,
            [](int id) { PrintLine("event removePendingAlarm channel=%d", id); });
}
