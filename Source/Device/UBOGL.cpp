#include "UBOGL.h"

#include <cstring>

#include "MemAlloc.h"
#include "OpenGLUtils.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

UBOGL::UBOGL(const std::string& name, int size, unsigned int usage, bool staging, bool bindless,
             const OpenGLDevice* device)
    : size(size), name(name), hasStaging(staging), bindless(bindless), device(device) {
    if (hasStaging) {
        AllocateStagingBuffer(this->staging);
        ResetMirrorStagingBuffers();
    }
    handle = OpenGLUtils::CreateBuffer(GL_UNIFORM_BUFFER, size, usage, this->staging, bindless);
}

UBOGL::~UBOGL() {
    OpenGLUtils::DeleteBuffer(handle, GL_UNIFORM_BUFFER, device);
    if (hasStaging) {
        DeAllocateStagingBuffer(staging);
        for (unsigned char*& mirror : mirrors) DeAllocateStagingBuffer(mirror);
    }
}

void UBOGL::AllocateStagingBuffer(unsigned char*& out) {
    out = nullptr;
    if (size <= 0) return;
    out = static_cast<unsigned char*>(Allocator::sAllocator->alloc(static_cast<size_t>(size)));
    if (out) std::memset(out, 0, static_cast<size_t>(size));
}

void UBOGL::DeAllocateStagingBuffer(unsigned char*& p) {
    if (p) Allocator::sAllocator->dealloc(p);
    p = nullptr;
}

void UBOGL::SetBinding(unsigned int program, int binding) {
    OpenGLUtils::SetUBOBinding(program, name, binding);
}

void UBOGL::SetBinding(unsigned int program, unsigned int patchProgram, int binding) {
    OpenGLUtils::SetUBOBinding(program, patchProgram, name, binding);
}

void UBOGL::SyncToGPU(int offset, int bytes, Stream* stream) {
    if (!staging) return;
    SyncToGPUMirrorBuffer(offset, bytes, stream, staging);
}

void UBOGL::SyncToGPU(Stream* stream) { SyncToGPU(0, size, stream); }

void UBOGL::ResetMirrorStagingBuffers() { mirrorIndex = -1; }

unsigned char* UBOGL::GetNextMirrorStagingBuffer() {
    mirrorIndex += 1;
    if (mirrorIndex < static_cast<int>(mirrors.size())) return mirrors[mirrorIndex];
    unsigned char* mirror = nullptr;
    AllocateStagingBuffer(mirror);
    mirrors.push_back(mirror);
    return mirror;
}

void UBOGL::SyncToGPUMirrorBuffer(int offset, int bytes, Stream* stream, unsigned char* data) {
    if (!data) return;
    OpenGLUtils::BufferSubData(handle, offset, bytes, data + offset, bindless, GL_UNIFORM_BUFFER,
                               stream);
}

void UBOGL::SyncToGPUMirrorBuffer(Stream* stream, unsigned char* data) {
    SyncToGPUMirrorBuffer(0, size, stream, data);
}

void UBOGL::SetTextureAddress(int offset, unsigned int texture, Stream* stream) {
    // The handle is written into the staging copy when the stream plays the call.
    if (!staging || offset < 0 || offset + 8 > size) return;
    OpenGLUtils::BufferSubDataTextureAddress(handle, offset, 8, staging + offset, bindless,
                                             GL_UNIFORM_BUFFER, stream, texture);
}

void UBOGL::Bind(int binding, Stream* stream) {
    if (bindless) OpenGLUtils::SetupBindlessUBO(binding, handle, size, stream);
    else OpenGLUtils::SetupUBO(binding, handle, stream);
}

void UBOGL::UnBind(int binding, Stream* stream) {
    if (!bindless) OpenGLUtils::DisableUBO(binding, stream);
}

} // namespace Zelmar
