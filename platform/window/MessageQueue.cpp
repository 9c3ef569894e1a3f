#include "platform/window/MessageQueue.h"

#include <algorithm>

namespace platform
{

namespace
{
// How long Get sleeps in the input source per wait: short enough that a
// message posted from a handler run during the wait is not delayed much.
constexpr uint32_t kWaitSliceMs = 100;
} // namespace

void MessageQueue::Post(uint32_t id, uintptr_t wParam, intptr_t lParam)
{
    posted.push_back(Message{id, wParam, lParam});
}

void MessageQueue::PostInput(const Message& message)
{
    inputs.push_back(message);
}

void MessageQueue::PostQuit(int exitCode)
{
    quitPending = true;
    quitCode = exitCode;
}

void MessageQueue::Pump()
{
    if (input)
    {
        input->Pump(*this);
    }
}

bool MessageQueue::Peek(Message& out, bool remove)
{
    Pump();
    if (!posted.empty())
    {
        out = posted.front();
        if (remove)
        {
            posted.pop_front();
        }
        return true;
    }
    // The quit request outranks input and paint, so a closing window ends the
    // loop even while ticks keep invalidating it.
    if (quitPending)
    {
        out = Message{kMsgQuit, uintptr_t(intptr_t(quitCode)), 0};
        if (remove)
        {
            quitPending = false;
        }
        return true;
    }
    if (!inputs.empty())
    {
        out = inputs.front();
        if (remove)
        {
            inputs.pop_front();
        }
        return true;
    }
    if (PaintReady())
    {
        out = Message{kMsgPaint, 0, 0};
        if (remove)
        {
            paintPending = false;
        }
        return true;
    }
    return false;
}

int MessageQueue::Get(Message& out)
{
    for (;;)
    {
        if (Peek(out, true))
        {
            return out.id == kMsgQuit ? 0 : 1;
        }
        if (!input)
        {
            return -1;
        }
        input->Wait(*this, kWaitSliceMs);
    }
}

bool MessageQueue::IsQueued(uint32_t id)
{
    Pump();
    if (id == kMsgQuit)
    {
        return quitPending;
    }
    if (id == kMsgPaint && PaintReady())
    {
        return true;
    }
    auto holds = [id](const std::deque<Message>& messages)
    { return std::any_of(messages.begin(), messages.end(), [id](const Message& m) { return m.id == id; }); };
    return holds(posted) || holds(inputs);
}

bool MessageQueue::IsEmpty()
{
    Pump();
    return posted.empty() && !quitPending && inputs.empty() && !PaintReady();
}

void MessageQueue::Clear()
{
    posted.clear();
    inputs.clear();
    paintPending = false;
    quitPending = false;
    quitCode = 0;
}

} // namespace platform
