#include "common/Errors.h"
#include "common/ResourceSystem.h"
#include "platform/system/Dialogs.h"
#include "platform/system/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

const String kRoot = String(KORVANTA_FIXTURES "/resources/");

// Polls `condition` for up to two seconds.
template <typename F> bool Eventually(F condition)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

struct CountingHandler : SoundNotifyHandler
{
    ~CountingHandler() override
    {
        if (GetOwner())
            GetOwner()->UnregisterWaitHandler(this);
    }
    void OnSignal() override
    {
        thread = std::this_thread::get_id();
        ++calls;
    }
    std::atomic<int> calls{0};
    std::thread::id thread;
};

// Blocks inside OnSignal until released.
struct BlockingHandler : SoundNotifyHandler
{
    ~BlockingHandler() override
    {
        if (GetOwner())
            GetOwner()->UnregisterWaitHandler(this);
    }
    void OnSignal() override
    {
        entered = true;
        release.Wait(5000);
        ++calls;
    }
    std::atomic<bool> entered{false};
    std::atomic<int> calls{0};
    platform::Event release;
};

TEST(EventTest, AutoResetAndWaitForAny)
{
    platform::Event a, b, c;
    EXPECT_FALSE(a.Wait(0));
    a.Set();
    EXPECT_TRUE(a.IsSet());
    EXPECT_TRUE(a.Wait(0));
    EXPECT_FALSE(a.Wait(0)); // the signal was consumed

    platform::Event* events[] = {&a, &b, &c};
    EXPECT_EQ(platform::WaitForAnyEvent(events, 3, 10), platform::kWaitTimeout);
    c.Set();
    b.Set();
    EXPECT_EQ(platform::WaitForAnyEvent(events, 3, 0), 1); // the lowest index first
    EXPECT_EQ(platform::WaitForAnyEvent(events, 3, 0), 2);
    EXPECT_EQ(platform::WaitForAnyEvent(events, 0, 0), platform::kWaitTimeout);

    std::thread setter(
        [&]
        {
            std::this_thread::sleep_for(20ms);
            b.Set();
        });
    EXPECT_EQ(platform::WaitForAnyEvent(events, 3), 1);
    setter.join();

    platform::Event initially(true);
    EXPECT_TRUE(initially.Wait(0));
}

TEST(EventWaitTest, SignalledHandlerRunsOnTheWaitThread)
{
    ResourceSystem system(String("ENU"), false, kRoot);
    CountingHandler handler;
    ASSERT_TRUE(system.RegisterWaitHandler(&handler));
    EXPECT_EQ(handler.GetOwner(), &system);
    ASSERT_NE(handler.GetEvent(), nullptr);
    handler.GetEvent()->Set();
    EXPECT_TRUE(Eventually([&] { return handler.calls == 1; }));
    EXPECT_NE(handler.thread, std::this_thread::get_id());
    handler.GetEvent()->Set();
    EXPECT_TRUE(Eventually([&] { return handler.calls == 2; }));
    system.UnregisterWaitHandler(&handler);
    EXPECT_EQ(handler.GetOwner(), nullptr);
    EXPECT_EQ(handler.GetEvent(), nullptr);
}

TEST(EventWaitTest, UnregisterWaitsForARunningCall)
{
    ResourceSystem system(String("ENU"), false, kRoot);
    BlockingHandler handler;
    ASSERT_TRUE(system.RegisterWaitHandler(&handler));
    handler.GetEvent()->Set();
    ASSERT_TRUE(Eventually([&] { return handler.entered.load(); }));

    std::atomic<bool> returned{false};
    std::thread unregister(
        [&]
        {
            system.UnregisterWaitHandler(&handler);
            returned = true;
        });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned.load()); // the call is still running
    handler.release.Set();
    unregister.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(handler.calls, 1);
}

TEST(EventWaitTest, UnregisteredHandlerNeverRunsAgain)
{
    ResourceSystem system(String("ENU"), false, kRoot);
    BlockingHandler blocker;
    CountingHandler later;
    ASSERT_TRUE(system.RegisterWaitHandler(&blocker));
    ASSERT_TRUE(system.RegisterWaitHandler(&later));
    // Hold the thread inside one call, signal the other handler, then remove it.
    blocker.GetEvent()->Set();
    ASSERT_TRUE(Eventually([&] { return blocker.entered.load(); }));
    later.GetEvent()->Set();
    system.UnregisterWaitHandler(&later);
    blocker.release.Set();
    EXPECT_TRUE(Eventually([&] { return blocker.calls == 1; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(later.calls, 0);
}

TEST(EventWaitTest, HandlerMayUnregisterItselfWhileRunning)
{
    struct SelfRemoving : SoundNotifyHandler
    {
        void OnSignal() override
        {
            GetOwner()->UnregisterWaitHandler(this);
            done = true;
        }
        std::atomic<bool> done{false};
    } handler;
    ResourceSystem system(String("ENU"), false, kRoot);
    ASSERT_TRUE(system.RegisterWaitHandler(&handler));
    handler.GetEvent()->Set();
    EXPECT_TRUE(Eventually([&] { return handler.done.load(); }));
    EXPECT_EQ(system.GetWaitHandlerCount(), 0);
}

std::string ReadErrorLog()
{
    std::ifstream file(GetErrorLogPath().c_str(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(EventWaitTest, SixtyThreeHandlersAtMostOthersRefusedWithANote)
{
    ResourceSystem system(String("ENU"), false, kRoot);
    std::vector<std::unique_ptr<CountingHandler>> handlers;
    for (int i = 0; i < ResourceSystem::kMaxWaitHandlers; ++i)
    {
        handlers.push_back(std::make_unique<CountingHandler>());
        ASSERT_TRUE(system.RegisterWaitHandler(handlers.back().get())) << i;
    }
    size_t logBefore = ReadErrorLog().size();
    CountingHandler extra;
    EXPECT_FALSE(system.RegisterWaitHandler(&extra));
    EXPECT_EQ(extra.GetOwner(), nullptr);
    EXPECT_EQ(extra.GetEvent(), nullptr);
    std::string log = ReadErrorLog();
    ASSERT_GT(log.size(), logBefore);
    EXPECT_NE(log.find("63", logBefore), std::string::npos);

    // The last of the 63 is still served.
    handlers.back()->GetEvent()->Set();
    EXPECT_TRUE(Eventually([&] { return handlers.back()->calls == 1; }));
    // After one leaves, another fits.
    system.UnregisterWaitHandler(handlers.front().get());
    EXPECT_TRUE(system.RegisterWaitHandler(&extra));
}

TEST(EventWaitTest, ErrorOnTheWaitThreadReachesTheMainThread)
{
    struct Failing : SoundNotifyHandler
    {
        ~Failing() override
        {
            if (GetOwner())
                GetOwner()->UnregisterWaitHandler(this);
        }
        void OnSignal() override { RaiseFatalError(String("DSERR_BUFFERLOST"), "Sound", 77); }
    } handler;
    ResourceSystem system(String("ENU"), false, kRoot);
    ASSERT_TRUE(system.RegisterWaitHandler(&handler));
    EXPECT_NO_THROW(system.RethrowWaitThreadError()); // nothing pending
    handler.GetEvent()->Set();
    ASSERT_TRUE(Eventually([&] { return system.HasWaitThreadError(); }));
    try
    {
        system.RethrowWaitThreadError();
        FAIL() << "nothing was raised";
    }
    catch (const RaisedError& error)
    {
        EXPECT_NE(std::string(error.GetText()).find("'DSERR_BUFFERLOST' in source file 'Sound' at line 77"),
                  std::string::npos);
    }
    EXPECT_FALSE(system.HasWaitThreadError()); // taken once
    // The thread keeps serving.
    CountingHandler other;
    ASSERT_TRUE(system.RegisterWaitHandler(&other));
    other.GetEvent()->Set();
    EXPECT_TRUE(Eventually([&] { return other.calls == 1; }));
}

// Every error raised on the wait thread reaches the main thread at its next
// check: the first is raised again, the later ones are counted in a note.
TEST(EventWaitTest, NoWaitThreadErrorIsDroppedSilently)
{
    struct Failing : SoundNotifyHandler
    {
        ~Failing() override
        {
            if (GetOwner())
                GetOwner()->UnregisterWaitHandler(this);
        }
        void OnSignal() override
        {
            int call = ++calls;
            if (call == 2)
                throw std::runtime_error("not a raised error");
            RaiseFatalError(String("DSERR_GENERIC"), "Sound", call);
        }
        std::atomic<int> calls{0};
    } handler;
    ResourceSystem system(String("ENU"), false, kRoot);
    ASSERT_TRUE(system.RegisterWaitHandler(&handler));
    EXPECT_EQ(system.GetWaitThreadErrorCount(), 0);
    for (int i = 1; i <= 3; ++i)
    {
        // One signal at a time: an auto-reset event keeps one pending signal.
        handler.GetEvent()->Set();
        ASSERT_TRUE(Eventually([&] { return system.GetWaitThreadErrorCount() == i; })) << i;
    }
    size_t logBefore = ReadErrorLog().size();
    try
    {
        system.RethrowWaitThreadError();
        FAIL() << "nothing was raised";
    }
    catch (const RaisedError& error)
    {
        std::string text = error.GetText();
        EXPECT_TRUE(text.ends_with("'DSERR_GENERIC' in source file 'Sound' at line 1")) << text;
    }
    std::string note = ReadErrorLog().substr(logBefore);
    EXPECT_EQ(note, "Event-wait thread: 2 more errors after the first\n");
    EXPECT_FALSE(system.HasWaitThreadError());
    EXPECT_EQ(system.GetWaitThreadErrorCount(), 0);
    EXPECT_NO_THROW(system.RethrowWaitThreadError());

    // A single error leaves no note.
    handler.GetEvent()->Set();
    ASSERT_TRUE(Eventually([&] { return system.HasWaitThreadError(); }));
    EXPECT_THROW(system.RethrowWaitThreadError(), RaisedError);
    EXPECT_EQ(ReadErrorLog().substr(logBefore), note);
}

TEST(EventWaitTest, DestroyingTheSystemWithRegisteredHandlersIsClean)
{
    auto handler = std::make_unique<CountingHandler>();
    {
        ResourceSystem system(String("ENU"), false, kRoot);
        ASSERT_TRUE(system.RegisterWaitHandler(handler.get()));
        handler->GetEvent()->Set();
        EXPECT_TRUE(Eventually([&] { return handler->calls == 1; }));
    }
    EXPECT_EQ(handler->GetOwner(), nullptr);
    handler.reset(); // its destructor must not reach the gone system
}

TEST(EventWaitTest, StopAndRestartTheThread)
{
    ResourceSystem system(String("ENU"), false, kRoot);
    CountingHandler handler;
    ASSERT_TRUE(system.RegisterWaitHandler(&handler));
    system.StopWaitThread();
    handler.GetEvent()->Set();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(handler.calls, 0);
    system.StartWaitThread();
    EXPECT_TRUE(Eventually([&] { return handler.calls == 1; })); // the pending signal is kept
}

// Two threads register, signal and unregister handlers that are freed at once;
// a call on freed memory shows up under the address sanitizer.
TEST(EventWaitTest, StressRegisterSignalUnregisterFromTwoThreads)
{
    ResourceSystem system(String("ENU"), false, kRoot);
    struct Payload : SoundNotifyHandler
    {
        ~Payload() override
        {
            if (GetOwner())
                GetOwner()->UnregisterWaitHandler(this);
        }
        void OnSignal() override
        {
            for (int& v : data)
                ++v;
            ++*total;
            ++calls;
        }
        std::vector<int> data = std::vector<int>(16, 0);
        std::atomic<int>* total = nullptr;
        std::atomic<int> calls{0};
    };
    std::atomic<int> total{0};
    std::atomic<int> refused{0};
    auto worker = [&](int seed)
    {
        for (int round = 0; round < 300; ++round)
        {
            std::vector<std::unique_ptr<Payload>> batch;
            for (int i = 0; i < 1 + (round + seed) % 20; ++i)
            {
                auto handler = std::make_unique<Payload>();
                handler->total = &total;
                if (system.RegisterWaitHandler(handler.get()))
                    batch.push_back(std::move(handler));
                else
                    ++refused;
            }
            for (auto& handler : batch)
                handler->GetEvent()->Set();
            if (round % 3 == 0)
                std::this_thread::yield();
            // Now and then one call is let through before the handlers go, so
            // that calls running against removals are surely part of the run.
            if (round % 10 == 0 && !batch.empty())
            {
                EXPECT_TRUE(Eventually([&] { return batch.front()->calls > 0; }));
            }
            // Unregister in an order different from registration, and free.
            for (size_t i = 0; i < batch.size(); i += 2)
                batch[i].reset();
            batch.clear();
        }
    };
    std::thread a(worker, 0);
    std::thread b(worker, 7);
    a.join();
    b.join();
    EXPECT_EQ(system.GetWaitHandlerCount(), 0);
    EXPECT_GT(total.load(), 0);
    EXPECT_EQ(refused.load(), 0); // two threads hold at most 2 x 20 handlers
}

} // namespace

// A fatal error ends the process at once, as the system's own exit does, even
// while the wait thread is waiting on its events (static destructors must not
// run under a thread that still uses what they destroy).
TEST(EventWaitDeathTest, AFatalExitEndsTheProcessWhileTheThreadWaits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ResourceSystem system(String("ENU"), false, kRoot);
            CountingHandler handler;
            system.RegisterWaitHandler(&handler);
            handler.GetEvent()->Set();
            Eventually([&] { return handler.calls == 1; });
            platform::ExitProcess(7);
        },
        ::testing::ExitedWithCode(7), "");
}
