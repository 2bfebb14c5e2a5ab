# Turns the shell's table of browser keys (shell/src/shortcuts.json) into the host's compiled
# table, so that the chrome's key map and the host's accelerators are one list. It is read when
# CMake configures, and an edit of the table configures again.
#   tavrolin_shortcut_table(JSON_FILE OUTPUT_FILE)
# Reads the modifiers of one row ("any" or a list among ctrl, shift and alt) into any, ctrl, shift
# and alt in the caller's scope.
function(_tavrolin_shortcut_modifiers json list index)
  set(any false)
  set(ctrl false)
  set(shift false)
  set(alt false)
  string(JSON modifiers_type ERROR_VARIABLE failure TYPE "${json}" ${list} ${index} modifiers)
  if(failure)
    message(FATAL_ERROR "${table}: ${list} ${index} needs modifiers: \"any\" or a list.")
  elseif(modifiers_type STREQUAL "STRING")
    string(JSON modifiers GET "${json}" ${list} ${index} modifiers)
    if(NOT modifiers STREQUAL "any")
      message(FATAL_ERROR "${table}: ${list} ${index} has modifiers \"${modifiers}\"; a text can only be \"any\".")
    endif()
    set(any true)
  elseif(modifiers_type STREQUAL "ARRAY")
    string(JSON modifier_count LENGTH "${json}" ${list} ${index} modifiers)
    if(modifier_count GREATER 0)
      math(EXPR last_modifier "${modifier_count} - 1")
      foreach(each RANGE ${last_modifier})
        string(JSON modifier GET "${json}" ${list} ${index} modifiers ${each})
        if(NOT modifier MATCHES "^(ctrl|shift|alt)$")
          message(FATAL_ERROR "${table}: ${list} ${index} has the modifier \"${modifier}\"; only ctrl, shift and alt are known.")
        endif()
        set(${modifier} true)
      endforeach()
    endif()
  else()
    message(FATAL_ERROR "${table}: ${list} ${index} needs modifiers: \"any\" or a list.")
  endif()
  foreach(name any ctrl shift alt)
    set(${name} ${${name}} PARENT_SCOPE)
  endforeach()
endfunction()

function(tavrolin_shortcut_table table output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(READ ${table} json)

  # Names go into C++ string literals as they are, so only plain ones are taken. Key names must
  # mean the same key to the web (KeyboardEvent.key) and to the back ends: letters in lower case,
  # digits, the function keys, and the named keys and signs the back ends know.
  set(name_pattern "^[a-z][a-z0-9-]*$")
  set(key_pattern "^([a-z0-9]|F([1-9]|1[0-9]|2[0-4])|Arrow(Left|Right|Up|Down)|Page(Up|Down)|Home|End|Tab|Escape|[-+=])$")
  set(text_pattern "^[A-Za-z0-9 ,;%()'-]+$")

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
    string(JSON text ERROR_VARIABLE failure3 GET "${json}" actions ${index} text)
    if(failure OR failure2 OR failure3 OR NOT name MATCHES "${name_pattern}" OR NOT focuses MATCHES "^(ON|OFF)$"
       OR NOT text MATCHES "${text_pattern}")
      message(FATAL_ERROR "${table}: action ${index} needs a plain name, focusesChrome true or false and a plain text.")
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
    _tavrolin_shortcut_modifiers("${json}" keys ${index})
    string(JSON page_first_type ERROR_VARIABLE failure TYPE "${json}" keys ${index} pageFirst)
    set(page_first false)
    if(NOT failure)
      string(JSON page_first GET "${json}" keys ${index} pageFirst)
      if(NOT page_first_type STREQUAL "BOOLEAN")
        message(FATAL_ERROR "${table}: key ${index} has pageFirst that is not true or false.")
      endif()
      if(page_first)
        set(page_first true)
      else()
        set(page_first false)
      endif()
    endif()
    string(APPEND keys "    {\"${key}\", ${any}, ${ctrl}, ${shift}, ${alt}, ${page_first}, \"${action}\"},\n")
  endforeach()

  # Mouse buttons and the wheel: optional.
  set(pointers "")
  string(JSON pointer_count ERROR_VARIABLE failure LENGTH "${json}" pointer)
  if(failure)
    set(pointer_count 0)
  endif()
  if(pointer_count GREATER 0)
    math(EXPR last "${pointer_count} - 1")
    foreach(index RANGE ${last})
      string(JSON input ERROR_VARIABLE failure GET "${json}" pointer ${index} input)
      string(JSON action ERROR_VARIABLE failure2 GET "${json}" pointer ${index} action)
      string(JSON over ERROR_VARIABLE failure3 GET "${json}" pointer ${index} over)
      if(failure OR failure2 OR failure3 OR NOT input MATCHES "^(back-button|forward-button|wheel-up|wheel-down)$"
         OR NOT over MATCHES "^(any|page)$")
        message(FATAL_ERROR "${table}: pointer ${index} needs an input (back-button, forward-button, wheel-up, wheel-down), over (any or page) and an action.")
      endif()
      if(NOT action IN_LIST action_names)
        message(FATAL_ERROR "${table}: pointer ${index} runs \"${action}\", which is not among the actions.")
      endif()
      _tavrolin_shortcut_modifiers("${json}" pointer ${index})
      string(REPLACE "-" "_" input "${input}")
      if(over STREQUAL "page")
        set(over_page true)
      else()
        set(over_page false)
      endif()
      string(APPEND pointers "    {PointerInput::${input}, ${any}, ${ctrl}, ${shift}, ${alt}, ${over_page}, \"${action}\"},\n")
    endforeach()
  endif()

  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT [[
// Made from the shell's table of browser keys at build time; edit that table, not this file.
#include "shortcut_table.h"

namespace host {
namespace {

constexpr ShortcutAction kActions[] = {
@actions@};

constexpr ShortcutKey kKeys[] = {
@keys@};

constexpr ShortcutPointer kPointers[] = {
@pointers@};

}  // namespace

std::span<const ShortcutAction> shortcut_actions() {
    return kActions;
}

std::span<const ShortcutKey> shortcut_keys() {
    return kKeys;
}

std::span<const ShortcutPointer> shortcut_pointers() {
    return kPointers;
}

}  // namespace host
]])
endfunction()
