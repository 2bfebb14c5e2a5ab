#pragma once

#include <functional>
#include <map>
#include <string>

#include "framework/json.h"
#include "framework/result.h"

namespace framework {

class App;

// One call of a command: the application, the label of the calling web view and its arguments.
struct Invocation {
    App& app;
    std::string caller;
    const Json& args;
};

using CommandResult = Result<Json>;
using CommandFn = std::function<CommandResult(const Invocation&)>;

enum class Execution {
    // Runs to completion inside the dispatch, on the UI thread.
    Immediate,
    // Runs as a task on the worker pool; web view operations go to the UI thread.
    Pooled,
};

// The application's own commands, by name.
class CommandHandler {
public:
    CommandHandler& add(std::string name, Execution execution, CommandFn fn) {
        m_commands[std::move(name)] = Entry{execution, std::move(fn)};
        return *this;
    }

    struct Entry {
        Execution execution;
        CommandFn fn;
    };

    const Entry* find(const std::string& name) const {
        auto it = m_commands.find(name);
        return it == m_commands.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Entry> m_commands;
};

}  // namespace framework
