/*
 * Starts the client, wires the form's handlers, then starts Chat1 scanning.
 */
#include "common/Rig.h"

#include "engine/Startup.h"

namespace bench {

Rig::Rig()
{
  client.Start(kOwner, QStringLiteral("tunzel lounge"));
  ConnectHandlers(form);
  form.Unload = [this] { Form_Unload(form); };
  form.Chat1.StartScan();
}

// The form, declared last, is destroyed first.
Rig::~Rig() = default;

} // namespace bench
