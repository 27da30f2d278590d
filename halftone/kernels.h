#pragma once
// Error diffusion kernels: one dot per halftoned ink per call.
#include <cstdint>

struct HalftoneState;

void Diffuse1Forward(HalftoneState* state);
void Diffuse1Backward(HalftoneState* state);
void Diffuse2Forward(HalftoneState* state);
void Diffuse2Backward(HalftoneState* state);
void Diffuse2WideForward(HalftoneState* state);
void Diffuse2WideBackward(HalftoneState* state);
