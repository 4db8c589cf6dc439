#include "units/vardel_control_factory.h"

namespace pdx::plugins::units {

VardelControlFactoryHooks& VardelControlFactories() {
  static VardelControlFactoryHooks hooks;
  return hooks;
}

}  // namespace pdx::plugins::units
