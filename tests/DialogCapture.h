#pragma once
// Records message boxes, answering each with `answer`, and turns the process
// exit into an ExitCalled exception, so tests can reach fatal-error paths.

#include "platform/system/Dialogs.h"

#include <vector>

namespace test_support
{

struct ExitCalled
{
    int code;
};

class DialogCapture
{
  public:
    DialogCapture()
    {
        previousBox = platform::SetMessageBoxHandler(
            [this](const platform::MessageBoxRequest& r)
            {
                boxes.push_back(r);
                return answer;
            });
        previousExit = platform::SetExitHandler([](int code) { throw ExitCalled{code}; });
    }
    ~DialogCapture()
    {
        platform::SetMessageBoxHandler(previousBox);
        platform::SetExitHandler(previousExit);
    }
    DialogCapture(const DialogCapture&) = delete;
    DialogCapture& operator=(const DialogCapture&) = delete;

    std::vector<platform::MessageBoxRequest> boxes;
    platform::MessageBoxResult answer = platform::MessageBoxResult::Ok;

  private:
    platform::MessageBoxHandler previousBox;
    platform::ExitHandler previousExit;
};

} // namespace test_support
