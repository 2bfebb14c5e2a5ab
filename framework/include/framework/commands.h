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
// How an answer comes back: once, on the UI thread.
using Reply = std::function<void(Result<Json>)>;
// A command that answers later: it starts its work inside the dispatch, on the UI thread, and
// calls the reply once, on the UI thread, when the work is done (copying from the invocation
// whatever it still needs then). A reply that comes after the application has ended is dropped.
using DeferredFn = std::function<void(const Invocation&, Reply)>;

enum class Execution {
    // Runs to completion inside the dispatch, on the UI thread.
    Immediate,
    // Runs as a task on the worker pool; web view operations go to the UI thread.
    Pooled,
    // Starts on the UI thread and answers later (DeferredFn).
    Deferred,
};

// The application's own commands, by name.
class CommandHandler {
public:
    CommandHandler& add(std::string name, Execution execution, CommandFn fn) {
        m_commands[std::move(name)] = Entry{execution, std::move(fn), nullptr};
        return *this;
    }
    CommandHandler& add_deferred(std::string name, DeferredFn fn) {
        m_commands[std::move(name)] = Entry{Execution::Deferred, nullptr, std::move(fn)};
        return *this;
    }
    // Every command of another handler, beside these.
    CommandHandler& add_all(const CommandHandler& other) {
        for (const auto& [name, entry] : other.m_commands) {
            m_commands[name] = entry;
        }
        return *this;
    }

    struct Entry {
        Execution execution;
        CommandFn fn;
        DeferredFn deferred;
    };

    const Entry* find(const std::string& name) const {
        auto it = m_commands.find(name);
        return it == m_commands.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Entry> m_commands;
};

}  // namespace framework
