#pragma once

#include "app/command_surface.h"
#include "app/commands.h"

namespace veldrane {

// The small platform queries: platform, is_dev_build, system_beep, read_sound, pick_sound.
void register_system_commands(CommandTable& table, AppServices& services);

// A sound file is recognised by its extension alone, compared without regard to ASCII case.
bool has_sound_extension(std::string_view path);

// Sounds travel to the page inside one reply; anything larger is no trigger sound.
inline constexpr std::uintmax_t kMaxSoundBytes = 64u << 20;

}  // namespace veldrane
