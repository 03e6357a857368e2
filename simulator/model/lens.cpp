#include "simulator/model/lens.h"

namespace tolvexsim::model {

pixels::Optics lens_optics(Camera& /*camera*/) { return pixels::Optics{}; }

}  // namespace tolvexsim::model
