/*
 * Declares a read-only view of the command rows for the gallery picture commands.
 */
#pragma once

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands::culling_window::gallery_pictures {

[[nodiscard]] std::span<const CommandRow> gallery_picture_command_rows();

}  // namespace folio_harbor::commands::culling_window::gallery_pictures
