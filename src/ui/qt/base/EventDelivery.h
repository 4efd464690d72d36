#pragma once

class QEvent;

namespace daduz {

// One delivery of an event by the application: Qt hands the event (or, for pointer events,
// copies of it) to its receiver and then up through the receiver's parents, all within one
// call of the application's notify. The application opens a delivery around each such
// call, so what acts once per event can tell a new event from the same one passed on.
// Interface thread only.
class EventDelivery {
  public:
    explicit EventDelivery(const QEvent* event);
    ~EventDelivery();
    EventDelivery(const EventDelivery&) = delete;
    EventDelivery& operator=(const EventDelivery&) = delete;

    // The innermost delivery running now, or none.
    static EventDelivery* Current();

    const QEvent* Event() const { return event_; }
    bool Tunnelled = false;
    bool Consumed = false;

  private:
    const QEvent* event_;
    EventDelivery* outer_;
};

}  // namespace daduz
