// veldrane-probe: the whole command table over JSON lines on stdin and stdout, for scripting,
// debugging a server and black-box tests. See README.md ("The probe").
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/command_surface.h"
#include "app/credential_store.h"
#include "app/glyph_service.h"
#include "shells/probe/probe_transport.h"

namespace {

// How long the probe waits at the end of its input for its connections to report
// `disconnected`.
constexpr std::chrono::seconds kCloseWait{5};

}  // namespace

int main() {
  using namespace veldrane;
  std::ios::sync_with_stdio(false);

  // The probe reads no saved passwords: automatic login only happens where the shell wires in
  // the Secret Service store.
  EmptyCredentialStore credentials;
  AppServices services;
  services.credentials = &credentials;
  // Hook: services.data_dir (used by the storage commands) is filled in by the shell's
  // data-directory rule once it is wired in here.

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

  ProbeTransport probe(table, stdout);
  std::string line;
  while (std::getline(std::cin, line)) probe.handle_line(line);
  probe.finish(kCloseWait);
  return 0;
}
