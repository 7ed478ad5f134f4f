// veldrane-probe: the whole command table over JSON lines on stdin and stdout, for scripting,
// debugging a server and black-box tests. See README.md ("The probe").
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/command_surface.h"
#include "app/data_dir.h"
#include "app/glyph_service.h"
#include "platform/linux/secret_store.h"
#include "shells/probe/probe_transport.h"

namespace {

// How long the probe waits at the end of its input for its connections to report
// `disconnected`.
constexpr std::chrono::seconds kCloseWait{5};

}  // namespace

int main() {
  using namespace veldrane;
  std::ios::sync_with_stdio(false);

  // Saved passwords come from the Secret Service, as in the client; without one, none.
  SecretStore credentials;
  AppServices services;
  services.credentials = &credentials;
  if (auto data_dir = resolve_data_dir()) services.data_dir = *data_dir;

  // The font commands need the glyph thread; without a data directory it scans no user folder.
  auto glyphs = start_glyph_service(services.data_dir.empty() ? std::filesystem::path()
                                                              : fonts_folder(services.data_dir));
  if (!glyphs) {
    std::fprintf(stderr, "%s\n", glyphs.error().message.c_str());
    return 1;
  }
  services.glyphs = glyphs->get();

  CommandTable table;
  install_commands(table, services);

  // A flood's events run to hundreds of kilobytes a message; a larger pipe lets the probe write
  // them in fewer wake-ups of the reader. Only a pipe has this size; elsewhere it fails harmlessly.
  ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
  ProbeTransport probe(table, stdout);
  std::string line;
  while (std::getline(std::cin, line)) probe.handle_line(line);
  probe.finish(kCloseWait);
  return 0;
}
