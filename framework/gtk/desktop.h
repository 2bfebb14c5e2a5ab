#pragma once

#include <string>

#include "framework/commands.h"

namespace framework::gtk {

// The desktop's conventions and services for files: where downloads go, the default program
// for a file, the file manager.
std::string user_download_folder();
void open_with_default_program(const std::string& path, Reply done);
// Over the file manager's D-Bus interface when the session has one; else the folder is opened
// with its default program.
void show_in_file_manager(const std::string& path, Reply done);

}  // namespace framework::gtk
