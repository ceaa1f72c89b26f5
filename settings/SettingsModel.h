#pragma once
// Placeholder until the parameter set lands.
struct DeviceSettings {};
