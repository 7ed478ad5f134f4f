#include "platform/linux/a11y_status.h"

#include <gio/gio.h>

namespace veldrane {

namespace {

// One boolean property of org.a11y.Status; false when it cannot be read.
bool status_property(GDBusConnection* bus, const char* name) {
  GError* error = nullptr;
  // The accessibility bus is started by the desktop when something needs it; asking is no
  // reason to start it.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.a11y.Status", name), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, &error);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  bool on = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return on;
}

}  // namespace

bool desktop_assistive_technology() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  bool on = status_property(bus, "ScreenReaderEnabled") || status_property(bus, "IsEnabled");
  g_object_unref(bus);
  return on;
}

}  // namespace veldrane
