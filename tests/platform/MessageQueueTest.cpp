#include "platform/window/MessageQueue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace
{

std::vector<uint32_t> DrainIds(MessageQueue& queue)
{
    std::vector<uint32_t> ids;
    Message m;
    while (queue.Peek(m, true))
    {
        ids.push_back(m.id);
    }
    return ids;
}

// Hands out scripted input, one batch per pump or wait.
class ScriptedInput : public InputSource
{
  public:
    std::vector<Message> onPump;
    std::vector<Message> onWait;
    int pumps = 0;
    int waits = 0;

    void Pump(MessageQueue& queue) override
    {
        ++pumps;
        for (const Message& m : onPump)
        {
            queue.PostInput(m);
        }
        onPump.clear();
    }
    void Wait(MessageQueue& queue, uint32_t) override
    {
        ++waits;
        for (const Message& m : onWait)
        {
            queue.PostInput(m);
        }
        onWait.clear();
    }
};

} // namespace

TEST(MessageQueue, PostedThenInputThenPaint)
{
    MessageQueue queue;
    queue.Invalidate();
    queue.PostInput(Message{kMsgKeyDown, 'A', 1});
    queue.Post(kMsgFrameTick);
    queue.PostInput(Message{kMsgMouseMove, 0, MakeLParam(3, 4)});
    queue.Post(kMsgFormCommand);

    EXPECT_EQ(DrainIds(queue),
              (std::vector<uint32_t>{kMsgFrameTick, kMsgFormCommand, kMsgKeyDown, kMsgMouseMove, kMsgPaint}));
    EXPECT_FALSE(queue.IsPaintPending()); // retrieving the paint validates
    EXPECT_TRUE(queue.IsEmpty());
    Message m;
    EXPECT_EQ(queue.Get(m), -1); // nothing can arrive without an input source
}

TEST(MessageQueue, PeekWithoutRemovalKeepsTheMessage)
{
    MessageQueue queue;
    queue.Post(kMsgStartupFlow, 7, -9);
    Message m;
    ASSERT_TRUE(queue.Peek(m, false));
    EXPECT_EQ(m.id, kMsgStartupFlow);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.lParam, -9);
    EXPECT_EQ(queue.PostedCount(), 1u);
    ASSERT_EQ(queue.Get(m), 1);
    EXPECT_EQ(m.id, kMsgStartupFlow);
    EXPECT_FALSE(queue.Peek(m, false));

    // A paint peeked without removal stays pending.
    queue.Invalidate();
    ASSERT_TRUE(queue.Peek(m, false));
    EXPECT_EQ(m.id, kMsgPaint);
    EXPECT_TRUE(queue.IsPaintPending());
}

TEST(MessageQueue, IdleRuleCountsAnAllowedPaint)
{
    MessageQueue queue;
    EXPECT_TRUE(queue.IsEmpty());
    queue.Invalidate();
    EXPECT_FALSE(queue.IsEmpty()); // otherwise idle would post a tick before the paint
    EXPECT_TRUE(queue.IsQueued(kMsgPaint));

    // Hidden or minimised: no paint comes and the loop is idle, but the flag
    // survives for when the window is back.
    queue.SetPaintAllowed(false);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.IsQueued(kMsgPaint));
    Message m;
    EXPECT_FALSE(queue.Peek(m, true));
    EXPECT_TRUE(queue.IsPaintPending());
    queue.SetPaintAllowed(true);
    ASSERT_TRUE(queue.Peek(m, true));
    EXPECT_EQ(m.id, kMsgPaint);

    queue.Post(kMsgFrameTick);
    EXPECT_FALSE(queue.IsEmpty());
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
    queue.PostInput(Message{kMsgChar, 'x', 1});
    EXPECT_FALSE(queue.IsEmpty());
}

TEST(MessageQueue, IsQueuedLooksAtPostedAndInput)
{
    MessageQueue queue;
    EXPECT_FALSE(queue.IsQueued(kMsgFrameTick));
    queue.PostInput(Message{kMsgLButtonDown, 1, 0});
    queue.Post(kMsgFrameTick);
    EXPECT_TRUE(queue.IsQueued(kMsgFrameTick));
    EXPECT_TRUE(queue.IsQueued(kMsgLButtonDown));
    EXPECT_FALSE(queue.IsQueued(kMsgStartupFlow));
    Message m;
    queue.Get(m);
    EXPECT_FALSE(queue.IsQueued(kMsgFrameTick));
    EXPECT_EQ(queue.PostedCount(), 0u);
    EXPECT_EQ(queue.InputCount(), 1u); // the query removed nothing
}

TEST(MessageQueue, QuitComesAfterPostedButBeforeInputAndPaint)
{
    MessageQueue queue;
    queue.Invalidate();
    queue.PostInput(Message{kMsgKeyDown, 'A', 1});
    queue.Post(kMsgFrameTick);
    queue.PostQuit(-5);
    EXPECT_FALSE(queue.IsEmpty());
    EXPECT_TRUE(queue.IsQueued(kMsgQuit));

    Message m;
    ASSERT_EQ(queue.Get(m), 1);
    EXPECT_EQ(m.id, kMsgFrameTick);
    ASSERT_EQ(queue.Get(m), 0);
    EXPECT_EQ(m.id, kMsgQuit);
    EXPECT_EQ(intptr_t(m.wParam), -5);
    EXPECT_FALSE(queue.IsQuitPending()); // taken once
    ASSERT_EQ(queue.Get(m), 1);
    EXPECT_EQ(m.id, kMsgKeyDown);
}

// The engine's loop: after every message, when the queue is empty, the idle
// hook posts a tick unless one is queued; a tick invalidates; a paint renders
// and calls the idle hook. Ticks and paints must alternate.
TEST(MessageQueue, FrameCycleAlternatesTickAndPaint)
{
    MessageQueue queue;
    std::vector<uint32_t> seen;
    auto onIdle = [&]
    {
        if (!queue.IsQueued(kMsgFrameTick))
        {
            queue.Post(kMsgFrameTick);
        }
    };
    queue.Post(kMsgStartupFlow);
    Message m;
    while (seen.size() < 9 && queue.Get(m) == 1)
    {
        seen.push_back(m.id);
        if (m.id == kMsgStartupFlow)
        {
            queue.Post(kMsgFrameTick);
        }
        else if (m.id == kMsgFrameTick)
        {
            queue.Invalidate();
        }
        else if (m.id == kMsgPaint)
        {
            onIdle();
        }
        if (queue.IsEmpty())
        {
            onIdle();
        }
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{kMsgStartupFlow, kMsgFrameTick, kMsgPaint, kMsgFrameTick,
                                           kMsgPaint, kMsgFrameTick, kMsgPaint, kMsgFrameTick, kMsgPaint}));

    // Minimised: no paint, the idle hook keeps the ticks coming, one at a time.
    queue.SetPaintAllowed(false);
    seen.clear();
    while (seen.size() < 4 && queue.Get(m) == 1)
    {
        seen.push_back(m.id);
        if (m.id == kMsgFrameTick)
        {
            queue.Invalidate();
        }
        if (queue.IsEmpty())
        {
            onIdle();
        }
        EXPECT_LE(queue.PostedCount(), 1u);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>(4, kMsgFrameTick)));
}

TEST(MessageQueue, InputSourceIsPumpedAndWaitedOn)
{
    MessageQueue queue;
    ScriptedInput input;
    queue.SetInputSource(&input);

    input.onPump = {Message{kMsgKeyDown, 'P', 1}};
    EXPECT_FALSE(queue.IsEmpty()); // the idle test sees input not yet moved over
    EXPECT_EQ(input.pumps, 1);

    // Posted messages still come first, even against input already pumped.
    queue.Post(kMsgFrameTick);
    Message m;
    ASSERT_EQ(queue.Get(m), 1);
    EXPECT_EQ(m.id, kMsgFrameTick);
    ASSERT_EQ(queue.Get(m), 1);
    EXPECT_EQ(m.id, kMsgKeyDown);

    // Empty: Get waits on the source until something arrives.
    input.onWait = {Message{kMsgClose, 0, 0}};
    ASSERT_EQ(queue.Get(m), 1);
    EXPECT_EQ(m.id, kMsgClose);
    EXPECT_EQ(input.waits, 1);
    queue.SetInputSource(nullptr);
}

TEST(Messages, ParameterPacking)
{
    const intptr_t l = MakeLParam(-3, 599);
    EXPECT_EQ(MouseX(l), -3);
    EXPECT_EQ(MouseY(l), 599);
    EXPECT_EQ(MouseX(MakeLParam(799, -1)), 799);
    EXPECT_EQ(MouseY(MakeLParam(799, -1)), -1);

    const uintptr_t w = MakeWParam(int(kMouseFlagLeft | kMouseFlagShift), -240);
    EXPECT_EQ(LowWord(w), kMouseFlagLeft | kMouseFlagShift);
    EXPECT_EQ(WheelDelta(w), -240);

    EXPECT_EQ(KeyRepeatCount(1 | kKeyPreviousStateBit), 1);
    EXPECT_TRUE(KeyPreviousState(1 | kKeyPreviousStateBit));
    EXPECT_FALSE(KeyPreviousState(1));
}
