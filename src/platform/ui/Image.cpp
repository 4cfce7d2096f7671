#include "platform/ui/Image.h"

namespace vz::ui {

void Image::SetFillAmount(float amount) {
    fillAmount_ = amount > 0 ? (amount < 1 ? amount : 1) : 0;  // NaN lands on 0
}

}  // namespace vz::ui
