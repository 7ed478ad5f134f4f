/*
 * Registers the page commands that store, forget and probe saved world passwords, going to an
 * empty store when the services hold none.
 */
#include "app/credentials.h"

namespace veldrane {

namespace {

CredentialStore& store_of(AppServices& services) {
  static EmptyCredentialStore empty;
  // With no store, writes fail with an error while forget and has succeed as if nothing were
  // stored.
  return services.credentials ? *services.credentials : empty;
}

}  // namespace

void register_credential_commands(CommandTable& table, AppServices& services) {
  table.add("set_world_password", Runs::Sync,
            [&services](const Caller&, const Json& args) -> Result<Reply> {
              ArgReader a("set_world_password", args);
              VELDRANE_TRY(world_id, a.string("worldId"));
              // A null password also forgets, like an empty one.
              VELDRANE_TRY(password, a.nullable_string("password"));
              auto& store = store_of(services);
              // An empty password means "forget", so a cleared field never stores "".
              Status done = password && !password->empty() ? store.write(world_id, *password)
                                                           : store.forget(world_id);
              if (!done) return done.error();
              return Reply{Json(nullptr)};
            });
  table.add("has_world_password", Runs::Sync,
            [&services](const Caller&, const Json& args) -> Result<Reply> {
              VELDRANE_TRY(world_id, ArgReader("has_world_password", args).string("worldId"));
              return Reply{Json(store_of(services).has(world_id))};
            });
}

}  // namespace veldrane
