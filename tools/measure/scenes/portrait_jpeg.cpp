// The portrait as the native tools read it: the packaged JPEG, decoded here.
#include "tools/measure/scenes/scenes.h"

namespace portiva::tools {

bool LoadPortrait(Picture* portrait, std::string* error) { return LoadPicture(kPackagedPortrait, 3, portrait, error); }

}  // namespace portiva::tools
