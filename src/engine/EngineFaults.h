#pragma once
// Private to src/engine: the points where test builds inject faults and watch
// the steps of a write. In the engine the application links they compile to
// nothing.
#ifdef VELMORA_ENGINE_TESTING
#include "EngineTesting.h"
namespace EngineTesting {
bool faultAt(Fault fault);
void reached(Step step, const QString &path);
}  // namespace EngineTesting
#define ENGINE_FAULT(name) EngineTesting::faultAt(EngineTesting::Fault::name)
#define ENGINE_STEP(name, path) EngineTesting::reached(EngineTesting::Step::name, path)
#else
#define ENGINE_FAULT(name) false
#define ENGINE_STEP(name, path) ((void)0)
#endif
