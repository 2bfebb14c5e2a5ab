# Turns the shell's table of browser keys (shell/src/shortcuts.json) into the host's compiled
# table, so that the chrome's key map and the host's accelerators are one list. It is read when
# CMake configures, and an edit of the table configures again.
#   tavrolin_shortcut_table(JSON_FILE OUTPUT_FILE)
function(tavrolin_shortcut_table table output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(READ ${table} json)

  # Names go into C++ string literals as they are, so only plain ones are taken. Key names must
  # mean the same key to the web (KeyboardEvent.key) and to the back ends: letters in lower case,
  # digits and the function keys.
  set(name_pattern "^[a-z][a-z0-9-]*$")
  set(key_pattern "^([a-z0-9]|F([1-9]|1[0-9]|2[0-4]))$")

  string(JSON action_count ERROR_VARIABLE failure LENGTH "${json}" actions)
  if(failure OR action_count EQUAL 0)
    if(NOT failure)
      set(failure "")
    endif()
    message(FATAL_ERROR "${table} needs a non-empty list \"actions\". ${failure}")
  endif()
  set(actions "")
  set(action_names "")
  math(EXPR last "${action_count} - 1")
  foreach(index RANGE ${last})
    string(JSON name ERROR_VARIABLE failure GET "${json}" actions ${index} name)
    string(JSON focuses ERROR_VARIABLE failure2 GET "${json}" actions ${index} focusesChrome)
    if(failure OR failure2 OR NOT name MATCHES "${name_pattern}" OR NOT focuses MATCHES "^(ON|OFF)$")
      message(FATAL_ERROR "${table}: action ${index} needs a plain name and focusesChrome true or false.")
    endif()
    if(focuses)
      set(focuses true)
    else()
      set(focuses false)
    endif()
    list(APPEND action_names ${name})
    string(APPEND actions "    {\"${name}\", ${focuses}},\n")
  endforeach()

  string(JSON key_count ERROR_VARIABLE failure LENGTH "${json}" keys)
  if(failure OR key_count EQUAL 0)
    if(NOT failure)
      set(failure "")
    endif()
    message(FATAL_ERROR "${table} needs a non-empty list \"keys\". ${failure}")
  endif()
  set(keys "")
  math(EXPR last "${key_count} - 1")
  foreach(index RANGE ${last})
    string(JSON key ERROR_VARIABLE failure GET "${json}" keys ${index} key)
    string(JSON action ERROR_VARIABLE failure2 GET "${json}" keys ${index} action)
    string(JSON modifiers_type ERROR_VARIABLE failure3 TYPE "${json}" keys ${index} modifiers)
    if(failure OR failure2 OR failure3 OR NOT key MATCHES "${key_pattern}")
      message(FATAL_ERROR "${table}: key ${index} needs a key name (a lower-case letter, a digit or F1 to F24), modifiers and an action.")
    endif()
    if(NOT action IN_LIST action_names)
      message(FATAL_ERROR "${table}: key ${index} runs \"${action}\", which is not among the actions.")
    endif()
    set(any false)
    set(ctrl false)
    set(shift false)
    set(alt false)
    if(modifiers_type STREQUAL "STRING")
      string(JSON modifiers GET "${json}" keys ${index} modifiers)
      if(NOT modifiers STREQUAL "any")
        message(FATAL_ERROR "${table}: key ${index} has modifiers \"${modifiers}\"; a text can only be \"any\".")
      endif()
      set(any true)
    elseif(modifiers_type STREQUAL "ARRAY")
      string(JSON modifier_count LENGTH "${json}" keys ${index} modifiers)
      if(modifier_count GREATER 0)
        math(EXPR last_modifier "${modifier_count} - 1")
        foreach(each RANGE ${last_modifier})
          string(JSON modifier GET "${json}" keys ${index} modifiers ${each})
          if(NOT modifier MATCHES "^(ctrl|shift|alt)$")
            message(FATAL_ERROR "${table}: key ${index} has the modifier \"${modifier}\"; only ctrl, shift and alt are known.")
          endif()
          set(${modifier} true)
        endforeach()
      endif()
    else()
      message(FATAL_ERROR "${table}: key ${index} needs modifiers: \"any\" or a list.")
    endif()
    string(APPEND keys "    {\"${key}\", ${any}, ${ctrl}, ${shift}, ${alt}, \"${action}\"},\n")
  endforeach()

  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT [[
// Made from the shell's table of browser keys at build time; edit that table, not this file.
#include "shortcut_table.h"

namespace host {
namespace {

constexpr ShortcutAction kActions[] = {
@actions@};

constexpr ShortcutKey kKeys[] = {
@keys@};

}  // namespace

std::span<const ShortcutAction> shortcut_actions() {
    return kActions;
}

std::span<const ShortcutKey> shortcut_keys() {
    return kKeys;
}

}  // namespace host
]])
endfunction()
