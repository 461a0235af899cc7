#include "OpenGLDeferredStream.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "OpenGLImmediateStream.h"
#include "Utils.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

namespace {

// One plain record per operation; execute makes the recorded call. GL 1.1 functions are
// called from the GL library (::name), later ones through the loaded table (Zelmar::name).
struct GLENABLE { uint32_t cap; static void execute(const GLENABLE* r) { ::glEnable(r->cap); } };
struct GLDISABLE { uint32_t cap; static void execute(const GLDISABLE* r) { ::glDisable(r->cap); } };
struct GLBINDVERTEXARRAY {
    uint32_t array;
    static void execute(const GLBINDVERTEXARRAY* r) { Zelmar::glBindVertexArray(r->array); }
};
struct GLBINDBUFFER {
    uint32_t target, buffer;
    static void execute(const GLBINDBUFFER* r) { Zelmar::glBindBuffer(r->target, r->buffer); }
};
struct GLBUFFERADDRESSRANGENV {
    uint32_t pname, index;
    uint64_t address;
    int64_t length;
    static void execute(const GLBUFFERADDRESSRANGENV* r) {
        Zelmar::glBufferAddressRangeNV(r->pname, r->index, r->address, r->length);
    }
};
struct GLENABLECLIENTSTATE {
    uint32_t array;
    static void execute(const GLENABLECLIENTSTATE* r) { ::glEnableClientState(r->array); }
};
struct GLDISABLECLIENTSTATE {
    uint32_t array;
    static void execute(const GLDISABLECLIENTSTATE* r) { ::glDisableClientState(r->array); }
};
struct GLUSEPROGRAM {
    uint32_t program;
    static void execute(const GLUSEPROGRAM* r) { Zelmar::glUseProgram(r->program); }
};
struct GLVERTEXATTRIBPOINTER {
    uint32_t index;
    int32_t size;
    uint32_t type;
    uint8_t normalized;
    int32_t stride;
    const void* pointer;
    static void execute(const GLVERTEXATTRIBPOINTER* r) {
        Zelmar::glVertexAttribPointer(r->index, r->size, r->type, r->normalized, r->stride,
                                      r->pointer);
    }
};
struct GLVERTEXPOINTER {
    int32_t size;
    uint32_t type;
    int32_t stride;
    const void* pointer;
    static void execute(const GLVERTEXPOINTER* r) {
        ::glVertexPointer(r->size, r->type, r->stride, r->pointer);
    }
};
struct GLENABLEVERTEXATTRIBARRAY {
    uint32_t index;
    static void execute(const GLENABLEVERTEXATTRIBARRAY* r) {
        Zelmar::glEnableVertexAttribArray(r->index);
    }
};
struct GLDISABLEVERTEXATTRIBARRAY {
    uint32_t index;
    static void execute(const GLDISABLEVERTEXATTRIBARRAY* r) {
        Zelmar::glDisableVertexAttribArray(r->index);
    }
};

struct GLDRAWARRAYS {
    uint32_t mode;
    int32_t first, count;
    static void execute(const GLDRAWARRAYS* r) { ::glDrawArrays(r->mode, r->first, r->count); }
};
struct GLMULTIDRAWARRAYS {
    uint32_t mode;
    const int32_t* first;
    const int32_t* count;
    int32_t drawcount;
    static void execute(const GLMULTIDRAWARRAYS* r) {
        Zelmar::glMultiDrawArrays(r->mode, r->first, r->count, r->drawcount);
    }
};
struct GLDRAWELEMENTS {
    uint32_t mode;
    int32_t count;
    uint32_t type;
    const void* indices;
    static void execute(const GLDRAWELEMENTS* r) {
        ::glDrawElements(r->mode, r->count, r->type, r->indices);
    }
};
struct GLMULTIDRAWELEMENTS {
    uint32_t mode;
    const int32_t* count;
    uint32_t type;
    const void* const* indices;
    int32_t drawcount;
    static void execute(const GLMULTIDRAWELEMENTS* r) {
        Zelmar::glMultiDrawElements(r->mode, r->count, r->type, r->indices, r->drawcount);
    }
};
struct GLDRAWARRAYSINDIRECT {
    uint32_t mode;
    const void* indirect;
    static void execute(const GLDRAWARRAYSINDIRECT* r) {
        Zelmar::glDrawArraysIndirect(r->mode, r->indirect);
    }
};
struct GLMULTIDRAWARRAYSINDIRECT {
    uint32_t mode;
    const void* indirect;
    int32_t drawcount, stride;
    static void execute(const GLMULTIDRAWARRAYSINDIRECT* r) {
        Zelmar::glMultiDrawArraysIndirect(r->mode, r->indirect, r->drawcount, r->stride);
    }
};
struct GLDRAWELEMENTSINDIRECT {
    uint32_t mode, type;
    const void* indirect;
    static void execute(const GLDRAWELEMENTSINDIRECT* r) {
        Zelmar::glDrawElementsIndirect(r->mode, r->type, r->indirect);
    }
};
struct GLMULTIDRAWELEMENTSINDIRECT {
    uint32_t mode, type;
    const void* indirect;
    int32_t drawcount, stride;
    static void execute(const GLMULTIDRAWELEMENTSINDIRECT* r) {
        Zelmar::glMultiDrawElementsIndirect(r->mode, r->type, r->indirect, r->drawcount,
                                            r->stride);
    }
};
struct GLVERTEXATTRIBDIVISOR {
    uint32_t index, divisor;
    static void execute(const GLVERTEXATTRIBDIVISOR* r) {
        Zelmar::glVertexAttribDivisor(r->index, r->divisor);
    }
};

struct GLBLENDFUNC {
    uint32_t sfactor, dfactor;
    static void execute(const GLBLENDFUNC* r) { ::glBlendFunc(r->sfactor, r->dfactor); }
};
struct GLBLENDFUNCSEPARATE {
    uint32_t srcRGB, dstRGB, srcAlpha, dstAlpha;
    static void execute(const GLBLENDFUNCSEPARATE* r) {
        Zelmar::glBlendFuncSeparate(r->srcRGB, r->dstRGB, r->srcAlpha, r->dstAlpha);
    }
};
struct GLFRONTFACE { uint32_t mode; static void execute(const GLFRONTFACE* r) { ::glFrontFace(r->mode); } };
struct GLDEPTHMASK { uint8_t flag; static void execute(const GLDEPTHMASK* r) { ::glDepthMask(r->flag); } };
struct GLCOLORMASK {
    uint8_t red, green, blue, alpha;
    static void execute(const GLCOLORMASK* r) { ::glColorMask(r->red, r->green, r->blue, r->alpha); }
};
struct GLPOLYGONMODE {
    uint32_t face, mode;
    static void execute(const GLPOLYGONMODE* r) { ::glPolygonMode(r->face, r->mode); }
};
struct GLACTIVETEXTURE {
    uint32_t texture;
    static void execute(const GLACTIVETEXTURE* r) { ::glActiveTexture(r->texture); }
};
struct GLCLIENTACTIVETEXTURE {
    uint32_t texture;
    static void execute(const GLCLIENTACTIVETEXTURE* r) { ::glClientActiveTexture(r->texture); }
};
struct GLBINDTEXTURE {
    uint32_t target, texture;
    static void execute(const GLBINDTEXTURE* r) { ::glBindTexture(r->target, r->texture); }
};

struct GLNAMEDBUFFERSUBDATA {
    uint32_t buffer;
    int64_t offset, size;
    const void* data;
    static void execute(const GLNAMEDBUFFERSUBDATA* r) {
        Zelmar::glNamedBufferSubData(r->buffer, r->offset, r->size, r->data);
    }
};
struct GLBUFFERSUBDATA {
    uint32_t target;
    int64_t offset, size;
    const void* data;
    static void execute(const GLBUFFERSUBDATA* r) {
        Zelmar::glBufferSubData(r->target, r->offset, r->size, r->data);
    }
};
struct GLBINDBUFFERBASE {
    uint32_t target, index, buffer;
    static void execute(const GLBINDBUFFERBASE* r) {
        Zelmar::glBindBufferBase(r->target, r->index, r->buffer);
    }
};

struct GLPROGRAMUNIFORM1F {
    uint32_t program;
    int32_t location;
    float v[1];
    static void execute(const GLPROGRAMUNIFORM1F* r) {
        Zelmar::glProgramUniform1f(r->program, r->location, r->v[0]);
    }
};
struct GLPROGRAMUNIFORM2F {
    uint32_t program;
    int32_t location;
    float v[2];
    static void execute(const GLPROGRAMUNIFORM2F* r) {
        Zelmar::glProgramUniform2f(r->program, r->location, r->v[0], r->v[1]);
    }
};
struct GLPROGRAMUNIFORM3F {
    uint32_t program;
    int32_t location;
    float v[3];
    static void execute(const GLPROGRAMUNIFORM3F* r) {
        Zelmar::glProgramUniform3f(r->program, r->location, r->v[0], r->v[1], r->v[2]);
    }
};
struct GLPROGRAMUNIFORM4F {
    uint32_t program;
    int32_t location;
    float v[4];
    static void execute(const GLPROGRAMUNIFORM4F* r) {
        Zelmar::glProgramUniform4f(r->program, r->location, r->v[0], r->v[1], r->v[2], r->v[3]);
    }
};
struct GLPROGRAMUNIFORM1D {
    uint32_t program;
    int32_t location;
    double v[1];
    static void execute(const GLPROGRAMUNIFORM1D* r) {
        Zelmar::glProgramUniform1d(r->program, r->location, r->v[0]);
    }
};
struct GLPROGRAMUNIFORM2D {
    uint32_t program;
    int32_t location;
    double v[2];
    static void execute(const GLPROGRAMUNIFORM2D* r) {
        Zelmar::glProgramUniform2d(r->program, r->location, r->v[0], r->v[1]);
    }
};
struct GLPROGRAMUNIFORM3D {
    uint32_t program;
    int32_t location;
    double v[3];
    static void execute(const GLPROGRAMUNIFORM3D* r) {
        Zelmar::glProgramUniform3d(r->program, r->location, r->v[0], r->v[1], r->v[2]);
    }
};
struct GLPROGRAMUNIFORM4D {
    uint32_t program;
    int32_t location;
    double v[4];
    static void execute(const GLPROGRAMUNIFORM4D* r) {
        Zelmar::glProgramUniform4d(r->program, r->location, r->v[0], r->v[1], r->v[2], r->v[3]);
    }
};
struct GLPROGRAMUNIFORM1I {
    uint32_t program;
    int32_t location, v0;
    static void execute(const GLPROGRAMUNIFORM1I* r) {
        Zelmar::glProgramUniform1i(r->program, r->location, r->v0);
    }
};

struct GLUNIFORM1F {
    int32_t location;
    float v[1];
    static void execute(const GLUNIFORM1F* r) { Zelmar::glUniform1f(r->location, r->v[0]); }
};
struct GLUNIFORM2F {
    int32_t location;
    float v[2];
    static void execute(const GLUNIFORM2F* r) { Zelmar::glUniform2f(r->location, r->v[0], r->v[1]); }
};
struct GLUNIFORM3F {
    int32_t location;
    float v[3];
    static void execute(const GLUNIFORM3F* r) {
        Zelmar::glUniform3f(r->location, r->v[0], r->v[1], r->v[2]);
    }
};
struct GLUNIFORM4F {
    int32_t location;
    float v[4];
    static void execute(const GLUNIFORM4F* r) {
        Zelmar::glUniform4f(r->location, r->v[0], r->v[1], r->v[2], r->v[3]);
    }
};
struct GLUNIFORM1D {
    int32_t location;
    double v[1];
    static void execute(const GLUNIFORM1D* r) { Zelmar::glUniform1d(r->location, r->v[0]); }
};
struct GLUNIFORM2D {
    int32_t location;
    double v[2];
    static void execute(const GLUNIFORM2D* r) { Zelmar::glUniform2d(r->location, r->v[0], r->v[1]); }
};
struct GLUNIFORM3D {
    int32_t location;
    double v[3];
    static void execute(const GLUNIFORM3D* r) {
        Zelmar::glUniform3d(r->location, r->v[0], r->v[1], r->v[2]);
    }
};
struct GLUNIFORM4D {
    int32_t location;
    double v[4];
    static void execute(const GLUNIFORM4D* r) {
        Zelmar::glUniform4d(r->location, r->v[0], r->v[1], r->v[2], r->v[3]);
    }
};
struct GLUNIFORM1I {
    int32_t location, v0;
    static void execute(const GLUNIFORM1I* r) { Zelmar::glUniform1i(r->location, r->v0); }
};

struct GLPROGRAMUNIFORMHANDLEUI64ARB {
    uint32_t program;
    int32_t location;
    uint64_t value;
    static void execute(const GLPROGRAMUNIFORMHANDLEUI64ARB* r) {
        Zelmar::glProgramUniformHandleui64ARB(r->program, r->location, r->value);
    }
};
struct GLUNIFORMHANDLEUI64ARB {
    int32_t location;
    uint64_t value;
    static void execute(const GLUNIFORMHANDLEUI64ARB* r) {
        Zelmar::glUniformHandleui64ARB(r->location, r->value);
    }
};
// The matrix records keep one matrix by value.
struct GLUNIFORMMATRIX3FV {
    int32_t location;
    uint8_t transpose;
    float m[9];
    static void execute(const GLUNIFORMMATRIX3FV* r) {
        Zelmar::glUniformMatrix3fv(r->location, 1, r->transpose, r->m);
    }
};
struct GLUNIFORMMATRIX4FV {
    int32_t location;
    uint8_t transpose;
    float m[16];
    static void execute(const GLUNIFORMMATRIX4FV* r) {
        Zelmar::glUniformMatrix4fv(r->location, 1, r->transpose, r->m);
    }
};
struct GLPROGRAMUNIFORMMATRIX3FV {
    uint32_t program;
    int32_t location;
    uint8_t transpose;
    float m[9];
    static void execute(const GLPROGRAMUNIFORMMATRIX3FV* r) {
        Zelmar::glProgramUniformMatrix3fv(r->program, r->location, 1, r->transpose, r->m);
    }
};
struct GLPROGRAMUNIFORMMATRIX4FV {
    uint32_t program;
    int32_t location;
    uint8_t transpose;
    float m[16];
    static void execute(const GLPROGRAMUNIFORMMATRIX4FV* r) {
        Zelmar::glProgramUniformMatrix4fv(r->program, r->location, 1, r->transpose, r->m);
    }
};

struct GLTEXENVF {
    uint32_t target, pname;
    float param;
    static void execute(const GLTEXENVF* r) { ::glTexEnvf(r->target, r->pname, r->param); }
};
struct GLTEXENVI {
    uint32_t target, pname;
    int32_t param;
    static void execute(const GLTEXENVI* r) { ::glTexEnvi(r->target, r->pname, r->param); }
};
struct GLTEXSUBIMAGE2D {
    uint32_t target;
    int32_t level, xoffset, yoffset, width, height;
    uint32_t format, type;
    const void* pixels;
    static void execute(const GLTEXSUBIMAGE2D* r) {
        ::glTexSubImage2D(r->target, r->level, r->xoffset, r->yoffset, r->width, r->height,
                          r->format, r->type, r->pixels);
    }
};
struct GLTEXSUBIMAGE2DTIGHT {
    uint32_t target;
    int32_t level, xoffset, yoffset, width, height;
    uint32_t format, type;
    const void* pixels;
    static void execute(const GLTEXSUBIMAGE2DTIGHT* r) {
        StreamResolve::TexSubImage2DTight(r->target, r->level, r->xoffset, r->yoffset, r->width,
                                          r->height, r->format, r->type, r->pixels);
    }
};
struct GLGENERATEMIPMAP {
    uint32_t target;
    static void execute(const GLGENERATEMIPMAP* r) { Zelmar::glGenerateMipmap(r->target); }
};
struct GLBINDFRAMEBUFFER {
    uint32_t target, framebuffer;
    static void execute(const GLBINDFRAMEBUFFER* r) {
        Zelmar::glBindFramebuffer(r->target, r->framebuffer);
    }
};
struct GLVIEWPORT {
    int32_t x, y, width, height;
    static void execute(const GLVIEWPORT* r) { ::glViewport(r->x, r->y, r->width, r->height); }
};
struct GLCLEAR { uint32_t mask; static void execute(const GLCLEAR* r) { ::glClear(r->mask); } };
struct GLPUSHATTRIB { uint32_t mask; static void execute(const GLPUSHATTRIB* r) { ::glPushAttrib(r->mask); } };
struct GLPUSHCLIENTATTRIB {
    uint32_t mask;
    static void execute(const GLPUSHCLIENTATTRIB* r) { ::glPushClientAttrib(r->mask); }
};
struct GLPOPATTRIB { static void execute(const GLPOPATTRIB*) { ::glPopAttrib(); } };
struct GLPOPCLIENTATTRIB { static void execute(const GLPOPCLIENTATTRIB*) { ::glPopClientAttrib(); } };

// The resolving records keep the device and look the object up when played.
struct GLBINDVERTEXARRAYFOR {
    const OpenGLDevice* device;
    uint32_t buffer;
    static void execute(const GLBINDVERTEXARRAYFOR* r) {
        StreamResolve::BindVertexArrayFor(r->device, r->buffer);
    }
};
struct GLBUFFERADDRESSRANGENVFOR {
    const OpenGLDevice* device;
    uint32_t buffer, pname, index;
    int32_t offset;
    int64_t length;
    static void execute(const GLBUFFERADDRESSRANGENVFOR* r) {
        StreamResolve::BufferAddressRangeNVFor(r->device, r->buffer, r->pname, r->index, r->offset,
                                               r->length);
    }
};
struct GLNAMEDBUFFERSUBDATAFOR {
    const OpenGLDevice* device;
    uint32_t buffer;
    int64_t offset, size;
    uint64_t* data;
    uint32_t texture;
    static void execute(const GLNAMEDBUFFERSUBDATAFOR* r) {
        StreamResolve::NamedBufferSubDataTextureAddressFor(r->device, r->buffer, r->offset,
                                                           r->size, r->data, r->texture);
    }
};
struct GLBUFFERSUBDATAFOR {
    const OpenGLDevice* device;
    uint32_t target;
    int64_t offset, size;
    uint64_t* data;
    uint32_t texture;
    static void execute(const GLBUFFERSUBDATAFOR* r) {
        StreamResolve::BufferSubDataTextureAddressFor(r->device, r->target, r->offset, r->size,
                                                      r->data, r->texture);
    }
};
struct GLPROGRAMUNIFORMHANDLEUI64ARBFOR {
    const OpenGLDevice* device;
    uint32_t program;
    int32_t location;
    uint32_t texture;
    static void execute(const GLPROGRAMUNIFORMHANDLEUI64ARBFOR* r) {
        StreamResolve::ProgramUniformHandleui64ARBFor(r->device, r->program, r->location,
                                                      r->texture);
    }
};
struct GLUNIFORMHANDLEUI64ARBFOR {
    const OpenGLDevice* device;
    int32_t location;
    uint32_t texture;
    static void execute(const GLUNIFORMHANDLEUI64ARBFOR* r) {
        StreamResolve::UniformHandleui64ARBFor(r->device, r->location, r->texture);
    }
};

template <class Record>
void Play(const void* record) {
    Record::execute(static_cast<const Record*>(record));
}

// A matrix call must name exactly one matrix: the record keeps one by value, and playing
// a larger count would read past it.
bool AcceptMatrix(const char* operation, int32_t count, const float* value) {
    if (count == 1 && value) return true;
    char message[192];
    std::snprintf(message, sizeof message,
                  "OpenGLDeferredStream::%s records exactly one matrix (count %d%s); the call "
                  "was dropped.",
                  operation, count, value ? "" : ", null matrix");
    Utils::DebugMsg(message);
    return false;
}

} // namespace

OpenGLDeferredStream::OpenGLDeferredStream(const OpenGLDevice* device, int maxCommands)
    : Stream(device), maxCommands(maxCommands < 1 ? 1 : maxCommands) {
    Grow();
}

OpenGLDeferredStream::~OpenGLDeferredStream() = default;

bool OpenGLDeferredStream::Grow() {
    RawBuffer<CommandSlot> chunk;
    if (!chunk.Allocate(kChunkSlots)) return false;
    std::memset(static_cast<void*>(chunk.Get()), 0, kChunkSlots * sizeof(CommandSlot));
    records.push_back(std::move(chunk));
    capacity += kChunkSlots;
    return true;
}

OpenGLDeferredStream::CommandSlot* OpenGLDeferredStream::ClaimSlot() {
    ScopedProcessLock lock(mutex);
    if (count >= static_cast<unsigned int>(maxCommands) ||
        (count >= static_cast<unsigned int>(capacity) && !Grow())) {
        if (!overflowReported) {
            overflowReported = true;
            char message[224];
            std::snprintf(message, sizeof message,
                          "OpenGLDeferredStream is full after %u operations: execute and reset "
                          "it more often. Further calls are dropped until the next reset.",
                          count);
            Utils::DebugMsg(message);
        }
        return nullptr;
    }
    const unsigned int index = count++;
    // The slot's address is taken under the lock: growing may move the chunk table.
    return &records[index / kChunkSlots].Get()[index % kChunkSlots];
}

template <class Record>
void OpenGLDeferredStream::Put(const Record& record) {
    static_assert(std::is_trivially_copyable<Record>::value, "records are plain structures");
    static_assert(sizeof(Record) <= kArgumentBytes, "record larger than a slot");
    static_assert(alignof(Record) <= 8, "record alignment above the slot's");
    CommandSlot* slot = ClaimSlot();
    if (!slot) return;
    new (slot->arguments) Record(record);
    slot->play = &Play<Record>;
}

void OpenGLDeferredStream::execute() {
    for (unsigned int i = 0; i < count; ++i) {
        const CommandSlot& slot = records[i / kChunkSlots].Get()[i % kChunkSlots];
        slot.play(slot.arguments);
    }
}

void OpenGLDeferredStream::reset() {
    ScopedProcessLock lock(mutex);
    count = 0;
    overflowReported = false;
}

int OpenGLDeferredStream::numCommands() const {
    ScopedProcessLock lock(mutex);
    return static_cast<int>(count);
}

int OpenGLDeferredStream::Capacity() const {
    ScopedProcessLock lock(mutex);
    return capacity;
}

using D = OpenGLDeferredStream;

void D::glEnable(uint32_t cap) { Put(GLENABLE{cap}); }
void D::glDisable(uint32_t cap) { Put(GLDISABLE{cap}); }
void D::glBindVertexArray(uint32_t array) { Put(GLBINDVERTEXARRAY{array}); }
void D::glBindBuffer(uint32_t target, uint32_t buffer) { Put(GLBINDBUFFER{target, buffer}); }
void D::glBufferAddressRangeNV(uint32_t pname, uint32_t index, uint64_t address, int64_t length) {
    Put(GLBUFFERADDRESSRANGENV{pname, index, address, length});
}
void D::glEnableClientState(uint32_t array) { Put(GLENABLECLIENTSTATE{array}); }
void D::glDisableClientState(uint32_t array) { Put(GLDISABLECLIENTSTATE{array}); }
void D::glUseProgram(uint32_t program) { Put(GLUSEPROGRAM{program}); }
void D::glVertexAttribPointer(uint32_t index, int32_t size, uint32_t type, uint8_t normalized,
                              int32_t stride, const void* pointer) {
    Put(GLVERTEXATTRIBPOINTER{index, size, type, normalized, stride, pointer});
}
void D::glVertexPointer(int32_t size, uint32_t type, int32_t stride, const void* pointer) {
    Put(GLVERTEXPOINTER{size, type, stride, pointer});
}
void D::glEnableVertexAttribArray(uint32_t index) { Put(GLENABLEVERTEXATTRIBARRAY{index}); }
void D::glDisableVertexAttribArray(uint32_t index) { Put(GLDISABLEVERTEXATTRIBARRAY{index}); }

void D::glDrawArrays(uint32_t mode, int32_t first, int32_t count) {
    Put(GLDRAWARRAYS{mode, first, count});
}
void D::glMultiDrawArrays(uint32_t mode, const int32_t* first, const int32_t* count,
                          int32_t drawcount) {
    Put(GLMULTIDRAWARRAYS{mode, first, count, drawcount});
}
void D::glDrawElements(uint32_t mode, int32_t count, uint32_t type, const void* indices) {
    Put(GLDRAWELEMENTS{mode, count, type, indices});
}
void D::glMultiDrawElements(uint32_t mode, const int32_t* count, uint32_t type,
                            const void* const* indices, int32_t drawcount) {
    Put(GLMULTIDRAWELEMENTS{mode, count, type, indices, drawcount});
}
void D::glDrawArraysIndirect(uint32_t mode, const void* indirect) {
    Put(GLDRAWARRAYSINDIRECT{mode, indirect});
}
void D::glMultiDrawArraysIndirect(uint32_t mode, const void* indirect, int32_t drawcount,
                                  int32_t stride) {
    Put(GLMULTIDRAWARRAYSINDIRECT{mode, indirect, drawcount, stride});
}
void D::glDrawElementsIndirect(uint32_t mode, uint32_t type, const void* indirect) {
    Put(GLDRAWELEMENTSINDIRECT{mode, type, indirect});
}
void D::glMultiDrawElementsIndirect(uint32_t mode, uint32_t type, const void* indirect,
                                    int32_t drawcount, int32_t stride) {
    Put(GLMULTIDRAWELEMENTSINDIRECT{mode, type, indirect, drawcount, stride});
}
void D::glVertexAttribDivisor(uint32_t index, uint32_t divisor) {
    Put(GLVERTEXATTRIBDIVISOR{index, divisor});
}

void D::glBlendFunc(uint32_t sfactor, uint32_t dfactor) { Put(GLBLENDFUNC{sfactor, dfactor}); }
void D::glBlendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha,
                            uint32_t dstAlpha) {
    Put(GLBLENDFUNCSEPARATE{srcRGB, dstRGB, srcAlpha, dstAlpha});
}
void D::glFrontFace(uint32_t mode) { Put(GLFRONTFACE{mode}); }
void D::glDepthMask(uint8_t flag) { Put(GLDEPTHMASK{flag}); }
void D::glColorMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    Put(GLCOLORMASK{red, green, blue, alpha});
}
void D::glPolygonMode(uint32_t face, uint32_t mode) { Put(GLPOLYGONMODE{face, mode}); }
void D::glActiveTexture(uint32_t texture) { Put(GLACTIVETEXTURE{texture}); }
void D::glClientActiveTexture(uint32_t texture) { Put(GLCLIENTACTIVETEXTURE{texture}); }
void D::glBindTexture(uint32_t target, uint32_t texture) { Put(GLBINDTEXTURE{target, texture}); }

void D::glNamedBufferSubData(uint32_t buffer, int64_t offset, int64_t size, const void* data) {
    Put(GLNAMEDBUFFERSUBDATA{buffer, offset, size, data});
}
void D::glBufferSubData(uint32_t target, int64_t offset, int64_t size, const void* data) {
    Put(GLBUFFERSUBDATA{target, offset, size, data});
}
void D::glBindBufferBase(uint32_t target, uint32_t index, uint32_t buffer) {
    Put(GLBINDBUFFERBASE{target, index, buffer});
}

void D::glProgramUniform1f(uint32_t program, int32_t location, float v0) {
    Put(GLPROGRAMUNIFORM1F{program, location, {v0}});
}
void D::glProgramUniform2f(uint32_t program, int32_t location, float v0, float v1) {
    Put(GLPROGRAMUNIFORM2F{program, location, {v0, v1}});
}
void D::glProgramUniform3f(uint32_t program, int32_t location, float v0, float v1, float v2) {
    Put(GLPROGRAMUNIFORM3F{program, location, {v0, v1, v2}});
}
void D::glProgramUniform4f(uint32_t program, int32_t location, float v0, float v1, float v2,
                           float v3) {
    Put(GLPROGRAMUNIFORM4F{program, location, {v0, v1, v2, v3}});
}
void D::glProgramUniform1d(uint32_t program, int32_t location, double v0) {
    Put(GLPROGRAMUNIFORM1D{program, location, {v0}});
}
void D::glProgramUniform2d(uint32_t program, int32_t location, double v0, double v1) {
    Put(GLPROGRAMUNIFORM2D{program, location, {v0, v1}});
}
void D::glProgramUniform3d(uint32_t program, int32_t location, double v0, double v1, double v2) {
    Put(GLPROGRAMUNIFORM3D{program, location, {v0, v1, v2}});
}
void D::glProgramUniform4d(uint32_t program, int32_t location, double v0, double v1, double v2,
                           double v3) {
    Put(GLPROGRAMUNIFORM4D{program, location, {v0, v1, v2, v3}});
}
void D::glProgramUniform1i(uint32_t program, int32_t location, int32_t v0) {
    Put(GLPROGRAMUNIFORM1I{program, location, v0});
}

void D::glUniform1f(int32_t location, float v0) { Put(GLUNIFORM1F{location, {v0}}); }
void D::glUniform2f(int32_t location, float v0, float v1) { Put(GLUNIFORM2F{location, {v0, v1}}); }
void D::glUniform3f(int32_t location, float v0, float v1, float v2) {
    Put(GLUNIFORM3F{location, {v0, v1, v2}});
}
void D::glUniform4f(int32_t location, float v0, float v1, float v2, float v3) {
    Put(GLUNIFORM4F{location, {v0, v1, v2, v3}});
}
void D::glUniform1d(int32_t location, double v0) { Put(GLUNIFORM1D{location, {v0}}); }
void D::glUniform2d(int32_t location, double v0, double v1) { Put(GLUNIFORM2D{location, {v0, v1}}); }
void D::glUniform3d(int32_t location, double v0, double v1, double v2) {
    Put(GLUNIFORM3D{location, {v0, v1, v2}});
}
void D::glUniform4d(int32_t location, double v0, double v1, double v2, double v3) {
    Put(GLUNIFORM4D{location, {v0, v1, v2, v3}});
}
void D::glUniform1i(int32_t location, int32_t v0) { Put(GLUNIFORM1I{location, v0}); }

void D::glProgramUniformHandleui64ARB(uint32_t program, int32_t location, uint64_t value) {
    Put(GLPROGRAMUNIFORMHANDLEUI64ARB{program, location, value});
}
void D::glUniformHandleui64ARB(int32_t location, uint64_t value) {
    Put(GLUNIFORMHANDLEUI64ARB{location, value});
}
void D::glUniformMatrix3fv(int32_t location, int32_t count, uint8_t transpose, const float* value) {
    if (!AcceptMatrix("glUniformMatrix3fv", count, value)) return;
    GLUNIFORMMATRIX3FV r{location, transpose, {}};
    std::memcpy(r.m, value, sizeof r.m);
    Put(r);
}
void D::glUniformMatrix4fv(int32_t location, int32_t count, uint8_t transpose, const float* value) {
    if (!AcceptMatrix("glUniformMatrix4fv", count, value)) return;
    GLUNIFORMMATRIX4FV r{location, transpose, {}};
    std::memcpy(r.m, value, sizeof r.m);
    Put(r);
}
void D::glProgramUniformMatrix3fv(uint32_t program, int32_t location, int32_t count,
                                  uint8_t transpose, const float* value) {
    if (!AcceptMatrix("glProgramUniformMatrix3fv", count, value)) return;
    GLPROGRAMUNIFORMMATRIX3FV r{program, location, transpose, {}};
    std::memcpy(r.m, value, sizeof r.m);
    Put(r);
}
void D::glProgramUniformMatrix4fv(uint32_t program, int32_t location, int32_t count,
                                  uint8_t transpose, const float* value) {
    if (!AcceptMatrix("glProgramUniformMatrix4fv", count, value)) return;
    GLPROGRAMUNIFORMMATRIX4FV r{program, location, transpose, {}};
    std::memcpy(r.m, value, sizeof r.m);
    Put(r);
}

void D::glTexEnvf(uint32_t target, uint32_t pname, float param) { Put(GLTEXENVF{target, pname, param}); }
void D::glTexEnvi(uint32_t target, uint32_t pname, int32_t param) {
    Put(GLTEXENVI{target, pname, param});
}
void D::glTexSubImage2D(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                        int32_t width, int32_t height, uint32_t format, uint32_t type,
                        const void* pixels) {
    Put(GLTEXSUBIMAGE2D{target, level, xoffset, yoffset, width, height, format, type, pixels});
}
void D::glTexSubImage2DTight(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                             int32_t width, int32_t height, uint32_t format, uint32_t type,
                             const void* pixels) {
    Put(GLTEXSUBIMAGE2DTIGHT{target, level, xoffset, yoffset, width, height, format, type,
                             pixels});
}
void D::glGenerateMipmap(uint32_t target) { Put(GLGENERATEMIPMAP{target}); }
void D::glBindFramebuffer(uint32_t target, uint32_t framebuffer) {
    Put(GLBINDFRAMEBUFFER{target, framebuffer});
}
void D::glViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    Put(GLVIEWPORT{x, y, width, height});
}
void D::glClear(uint32_t mask) { Put(GLCLEAR{mask}); }
void D::glPushAttrib(uint32_t mask) { Put(GLPUSHATTRIB{mask}); }
void D::glPushClientAttrib(uint32_t mask) { Put(GLPUSHCLIENTATTRIB{mask}); }
void D::glPopAttrib() { Put(GLPOPATTRIB{}); }
void D::glPopClientAttrib() { Put(GLPOPCLIENTATTRIB{}); }

void D::glBindVertexArrayFor(uint32_t buffer) { Put(GLBINDVERTEXARRAYFOR{GetDevice(), buffer}); }
void D::glBufferAddressRangeNVFor(uint32_t buffer, uint32_t pname, uint32_t index, int32_t offset,
                                  int64_t length) {
    Put(GLBUFFERADDRESSRANGENVFOR{GetDevice(), buffer, pname, index, offset, length});
}
void D::glNamedBufferSubDataTextureAddressFor(uint32_t buffer, int64_t offset, int64_t size,
                                              uint64_t* data, uint32_t texture) {
    Put(GLNAMEDBUFFERSUBDATAFOR{GetDevice(), buffer, offset, size, data, texture});
}
void D::glBufferSubDataTextureAddressFor(uint32_t target, int64_t offset, int64_t size,
                                         uint64_t* data, uint32_t texture) {
    Put(GLBUFFERSUBDATAFOR{GetDevice(), target, offset, size, data, texture});
}
void D::glProgramUniformHandleui64ARBFor(uint32_t program, int32_t location, uint32_t texture) {
    Put(GLPROGRAMUNIFORMHANDLEUI64ARBFOR{GetDevice(), program, location, texture});
}
void D::glUniformHandleui64ARBFor(int32_t location, uint32_t texture) {
    Put(GLUNIFORMHANDLEUI64ARBFOR{GetDevice(), location, texture});
}

} // namespace Zelmar
