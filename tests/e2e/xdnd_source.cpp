/*
 * Plays the source's side of a drag over an X connection of its own. drag() claims the selection,
 * sends each step to the window as a client message and waits for the window's answer before it
 * goes on. Requests for the offered data arrive on the same event queue, so they are answered only
 * while awaitMessage() is waiting.
 */
#include "tests/e2e/xdnd_source.h"

#include <X11/Xatom.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace e2e {
namespace {

constexpr long kVersion = 5;

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string fileUri(const std::string& path) {
  std::string uri = "file://";
  for (const unsigned char c : path) {
    if (unreserved(c)) {
      uri += char(c);
    } else {
      // A percent sign, two hex digits and the terminating null. The byte must be unsigned, or one
      // above 0x7F would be widened as a negative number and print more than two digits.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

DragSource::DragSource(const xsession::Session& session)
    : session_(session), x_(XOpenDisplay(session.display().c_str())) {
  if (!x_) throw std::runtime_error("drag source: cannot connect to " + session.display());
  source_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(x_, source_, PropertyChangeMask);
}

DragSource::~DragSource() {
  XDestroyWindow(x_, source_);
  XCloseDisplay(x_);
}

Atom DragSource::atom(const char* name) const { return XInternAtom(x_, name, False); }

void DragSource::send(Window target, const char* message, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = atom(message);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(source_);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(x_, target, False, NoEventMask, &event);
  XFlush(x_);
}

void DragSource::handOver(const XSelectionRequestEvent& request, const DragOffer& offer) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  // None tells the requestor it was refused. It is replaced only once the data has been stored,
  // which must come before the notification that sends the requestor to read it.
  reply.xselection.property = None;
  if (request.target == atom(offer.type.c_str()) && request.property != None) {
    XChangeProperty(x_, request.requestor, request.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offer.data.data()), int(offer.data.size()));
    reply.xselection.property = request.property;
  }
  XSendEvent(x_, request.requestor, False, NoEventMask, &reply);
  XFlush(x_);
}

XClientMessageEvent DragSource::awaitMessage(const char* name, const DragOffer& offer) {
  const Atom wanted = atom(name);
  std::optional<XClientMessageEvent> found;
  // Other events, messages of another name included, are dropped on the way, so waits must follow
  // the order in which the window answers.
  xsession::eventually(
      [&] {
        while (!found && XPending(x_) > 0) {
          XEvent event;
          XNextEvent(x_, &event);
          if (event.type == SelectionRequest) handOver(event.xselectionrequest, offer);
          if (event.type == ClientMessage && event.xclient.message_type == wanted) found = event.xclient;
        }
        return found.has_value();
      },
      session_.timeout());
  if (!found) throw std::runtime_error(std::string("drag source: no ") + name + " from the window");
  return *found;
}

DragOutcome DragSource::drag(Window target, int x, int y, const DragOffer& offer) {
  const Atom type = atom(offer.type.c_str());
  // Ownership comes first, since the window may ask for the data as soon as the drag has entered
  // it.
  XSetSelectionOwner(x_, atom("XdndSelection"), source_, CurrentTime);
  // At most three types: they go in the message itself, no type list.
  send(target, "XdndEnter", kVersion << 24, long(type), None, None);
  // The point travels in one long, x in the upper 16 bits: (100, 50) is sent as 0x640032.
  send(target, "XdndPosition", 0, long(x) << 16 | long(y), CurrentTime, long(atom("XdndActionCopy")));
  DragOutcome outcome;
  outcome.taken = (awaitMessage("XdndStatus", offer).data.l[1] & 1) != 0;
  if (!outcome.taken) {
    send(target, "XdndLeave", 0, 0, 0, 0);
    return outcome;
  }
  send(target, "XdndDrop", 0, CurrentTime, 0, 0);
  const XClientMessageEvent finished = awaitMessage("XdndFinished", offer);
  outcome.finished = true;
  outcome.dropped = (finished.data.l[1] & 1) != 0;
  return outcome;
}

}  // namespace e2e
