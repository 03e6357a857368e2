#pragma once
// Resource numbers of the companion module.
#define IDR_FRAME_TYPELIB 1
#define IDR_FRAME_REGISTRY 101
