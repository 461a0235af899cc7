// The rules of every object kept per (stream, camera): entries go with their camera or
// stream, a stream at a dead one's address inherits nothing, GL objects are deleted in the
// context that made them (two contexts here), nothing is built without a current context,
// and a failed build is not kept.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Camera.h"
#include "Device/DeferredDeletionsGL.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLImmediateStream.h"
#include "Device/OpenGLStream.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/TestSupport.h"
#include "Surface/DepthTextureGL.h"
#include "Surface/DepthTextureProviderTemplate.h"
#include "Surface/MapContextsAndCamerasToFXContainersTemplate.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

bool IsProgram(GLuint program) {
    static const auto isProgram = GLProc<PFNGLISPROGRAMPROC>("glIsProgram");
    return isProgram(program) == GL_TRUE;
}

struct ProbeOwner {
    int builds = 0;
    bool failBuilds = false;
};

// A container holding one GL program, which notes the context it was deleted in.
class ProbeContainer {
public:
    struct Deletion {
        unsigned int program;
        const void* madeIn;
        const void* deletedIn;
    };
    static std::vector<Deletion>& Deletions() {
        static std::vector<Deletion> deletions;
        return deletions;
    }

    ProbeContainer(Stream* stream, const Camera* camera, const ProbeOwner* owner)
        : stream(stream), camera(camera), madeIn(CurrentGLContext()) {
        ++const_cast<ProbeOwner*>(owner)->builds;
        if (!owner->failBuilds) program = Zelmar::glCreateProgram();
    }
    ~ProbeContainer() {
        Deletions().push_back({program, madeIn, CurrentGLContext()});
        if (program) Zelmar::glDeleteProgram(program);
    }
    bool IsValid() const { return program != 0; }

    Stream* stream;
    const Camera* camera;
    const void* madeIn;
    unsigned int program = 0;
};

using ProbeMap = MapContextsAndCamerasToFXContainersTemplate<Stream, ProbeContainer, ProbeOwner>;

class StreamCameraObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.Open(OPENGL_CORE_1, FLAT_Z_UP, 8, 8, error)) << error;
        immediate = world.Env()->GetOpenGLDevice()->GetImmediateContext();
        ProbeContainer::Deletions().clear();
    }
    void TearDown() override { world.Context()->MakeCurrent(); }

    GLTestWorld world;
    Stream* immediate = nullptr;
    ProbeOwner owner;
};

TEST_F(StreamCameraObjectsTest, OneEntryPerStreamAndCameraUntilTheCameraGoes) {
    Environment& env = *world.Env();
    ProbeMap map(&owner);
    Stream* deferred = env.CreateOpenGLStream();
    Camera* camera = env.CreateCamera();
    Camera* other = env.CreateCamera();
    bool created = false;
    ProbeContainer* a = map.GetEffectContainerOrCreateAndSetPointer(immediate, camera, created);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(map.GetEffectContainerOrCreateAndSetPointer(immediate, camera, created), a);
    EXPECT_FALSE(created);
    ProbeContainer* b = map.GetEffectContainerOrCreateAndSetPointer(deferred, camera, created);
    ProbeContainer* c = map.GetEffectContainerOrCreateAndSetPointer(immediate, other, created);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(owner.builds, 3);
    std::vector<ProbeMap::Key> keys;
    map.GetKeys(keys);
    EXPECT_EQ(keys.size(), 3u);
    const unsigned int programA = a->program, programB = b->program, programC = c->program;

    env.DestroyCamera(camera);
    EXPECT_EQ(map.Size(), 1);
    EXPECT_EQ(map.Find(immediate, other), c);
    EXPECT_FALSE(IsProgram(programA));
    EXPECT_FALSE(IsProgram(programB));
    EXPECT_TRUE(IsProgram(programC));
    ASSERT_EQ(ProbeContainer::Deletions().size(), 2u);
    for (const auto& d : ProbeContainer::Deletions()) EXPECT_EQ(d.deletedIn, d.madeIn);
}

TEST_F(StreamCameraObjectsTest, ADestroyedStreamTakesItsEntriesAndANewOneInheritsNothing) {
    Environment& env = *world.Env();
    ProbeMap map(&owner);
    Camera* camera = world.Camera();
    bool created = false;
    Stream* first = env.CreateOpenGLStream();
    ASSERT_NE(map.GetEffectContainerOrCreateAndSetPointer(first, camera, created), nullptr);
    ASSERT_NE(map.GetEffectContainerOrCreateAndSetPointer(immediate, camera, created), nullptr);
    const unsigned int program = map.Find(first, camera)->program;

    env.DestroyOpenGLStream(first);
    EXPECT_EQ(map.Size(), 1);
    EXPECT_FALSE(IsProgram(program));
    EXPECT_NE(map.Find(immediate, camera), nullptr);

    // Freed memory is handed out again: streams made now often sit where the first was.
    for (int i = 0; i < 4; ++i) {
        Stream* again = env.CreateOpenGLStream();
        EXPECT_EQ(map.Find(again, camera), nullptr) << "a new stream found an old entry";
        ProbeContainer* fresh = map.GetEffectContainerOrCreateAndSetPointer(again, camera, created);
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(created);
        EXPECT_EQ(fresh->stream, again);
        env.DestroyOpenGLStream(again);
    }
    EXPECT_EQ(map.Size(), 1);
}

TEST_F(StreamCameraObjectsTest, ObjectsAreDeletedInTheContextThatMadeThem) {
    std::string error;
    std::unique_ptr<GLTestContext> second =
        GLTestContext::Create(GLTestContext::Profile::Core32, error);
    ASSERT_NE(second, nullptr) << error;
    Environment& env = *world.Env();
    DeferredDeletionsGL& deferred = *env.GetOpenGLDevice()->GetDeferredDeletions();
    ProbeMap map(&owner);
    Camera* camera = env.CreateCamera();
    bool created = false;

    ASSERT_TRUE(world.Context()->MakeCurrent());
    ProbeContainer* first = map.GetEffectContainerOrCreateAndSetPointer(immediate, camera, created);
    ASSERT_NE(first, nullptr);
    const unsigned int programInFirst = first->program;

    // The second context has objects of its own, under the same small names.
    ASSERT_TRUE(second->MakeCurrent());
    std::vector<GLuint> own;
    for (int i = 0; i < 4; ++i) own.push_back(Zelmar::glCreateProgram());
    ProbeContainer* inSecond =
        map.GetEffectContainerOrCreateAndSetPointer(immediate, world.Camera(), created);
    ASSERT_NE(inSecond, nullptr);
    EXPECT_EQ(inSecond->madeIn, second->Handle());

    // The camera goes while the second context is current: its object waits.
    env.DestroyCamera(camera);
    EXPECT_EQ(map.Size(), 1);
    EXPECT_TRUE(ProbeContainer::Deletions().empty());
    EXPECT_EQ(deferred.Pending(), 1);
    for (GLuint p : own) EXPECT_TRUE(IsProgram(p)) << "program " << p;
    deferred.Collect();  // not its context: still waits
    EXPECT_EQ(deferred.Pending(), 1);

    // Back in its own context, the next draw's device scope deletes it there.
    ASSERT_TRUE(world.Context()->MakeCurrent());
    EXPECT_TRUE(IsProgram(programInFirst));
    { ScopedOpenGLDevice scope(&env, nullptr); }
    EXPECT_EQ(deferred.Pending(), 0);
    ASSERT_EQ(ProbeContainer::Deletions().size(), 1u);
    EXPECT_EQ(ProbeContainer::Deletions()[0].deletedIn, world.Context()->Handle());
    EXPECT_FALSE(IsProgram(programInFirst));

    // The map goes while the first context is current: the second context's entry waits
    // for it too, and is deleted there when it is current again.
    ProbeContainer::Deletions().clear();
    map.Clear();
    EXPECT_EQ(deferred.Pending(), 1);
    EXPECT_TRUE(ProbeContainer::Deletions().empty());
    ASSERT_TRUE(second->MakeCurrent());
    deferred.Collect();
    ASSERT_EQ(ProbeContainer::Deletions().size(), 1u);
    EXPECT_EQ(ProbeContainer::Deletions()[0].deletedIn, second->Handle());
    for (GLuint p : own) {
        EXPECT_TRUE(IsProgram(p)) << "program " << p;
        Zelmar::glDeleteProgram(p);
    }
    second->ReleaseCurrent();
    world.Context()->MakeCurrent();
}

TEST_F(StreamCameraObjectsTest, NothingIsBuiltWithoutAContextAndFailuresAreNotKept) {
    Environment& env = *world.Env();
    ProbeMap map(&owner);
    Stream* deferred = env.CreateOpenGLStream();
    Camera* camera = world.Camera();
    {
        MessageCapture messages;
        ProbeContainer* found = reinterpret_cast<ProbeContainer*>(1);
        bool created = true;
        std::thread recorder([&] {
            found = map.GetEffectContainerOrCreateAndSetPointer(deferred, camera, created);
        });
        recorder.join();
        EXPECT_EQ(found, nullptr);
        EXPECT_FALSE(created);
        EXPECT_EQ(owner.builds, 0) << "a container was built on a thread without a context";
        ASSERT_EQ(messages.Get().size(), 1u);
        EXPECT_NE(messages.Get()[0].find("No OpenGL context is current"), std::string::npos);
    }
    bool created = false;
    owner.failBuilds = true;
    EXPECT_EQ(map.GetEffectContainerOrCreateAndSetPointer(deferred, camera, created), nullptr);
    EXPECT_EQ(map.Size(), 0);
    owner.failBuilds = false;
    ProbeContainer* built = map.GetEffectContainerOrCreateAndSetPointer(deferred, camera, created);
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(owner.builds, 2);
    EXPECT_EQ(ProbeContainer::Deletions().size(), 1u) << "the failed build was not deleted";
}

TEST_F(StreamCameraObjectsTest, ReloadRebuildsTheSameKeys) {
    Environment& env = *world.Env();
    ProbeMap map(&owner);
    Stream* deferred = env.CreateOpenGLStream();
    Camera* other = env.CreateCamera();
    bool created = false;
    map.GetEffectContainerOrCreateAndSetPointer(deferred, other, created);
    map.GetEffectContainerOrCreateAndSetPointer(immediate, world.Camera(), created);
    map.GetEffectContainerOrCreateAndSetPointer(immediate, other, created);
    std::vector<ProbeMap::Key> before, after;
    map.GetKeys(before);
    map.Reload();
    map.GetKeys(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(owner.builds, 6);
    EXPECT_EQ(ProbeContainer::Deletions().size(), 3u);
}

TEST_F(StreamCameraObjectsTest, AMapThatGoesFirstStopsListening) {
    Environment& env = *world.Env();
    Stream* deferred = env.CreateOpenGLStream();
    Camera* camera = env.CreateCamera();
    {
        ProbeMap map(&owner);
        bool created = false;
        ASSERT_NE(map.GetEffectContainerOrCreateAndSetPointer(deferred, camera, created), nullptr);
    }
    EXPECT_EQ(ProbeContainer::Deletions().size(), 1u);
    // Both would call into the dead map if it still listened (the sanitizer build sees it).
    env.DestroyCamera(camera);
    env.DestroyOpenGLStream(deferred);
    EXPECT_EQ(ProbeContainer::Deletions().size(), 1u);
}

TEST_F(StreamCameraObjectsTest, DepthTexturesPerStreamGoWithTheirCamera) {
    Environment& env = *world.Env();
    DepthTextureProviderTemplate<DepthTextureGL> provider(&env);
    Stream* deferred = env.CreateOpenGLStream();
    Camera* camera = env.CreateCamera();
    bool created = false;
    DepthTextureGL* a = provider.GetOrCreateForKey(immediate, camera, 16, created);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(provider.GetOrCreateForKey(immediate, camera, 16, created), a);
    EXPECT_FALSE(created);
    DepthTextureGL* b = provider.GetOrCreateForKey(deferred, camera, 16, created);
    DepthTextureGL* kept = provider.GetOrCreateForKey(immediate, world.Camera(), 16, created);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(a->GetTextureHandle(), b->GetTextureHandle());
    const unsigned int textures[] = {a->GetTextureHandle(), b->GetTextureHandle()};
    const unsigned int keptTexture = kept->GetTextureHandle();

    env.DestroyCamera(camera);
    EXPECT_EQ(provider.Size(), 1);
    for (unsigned int t : textures) EXPECT_FALSE(glIsTexture(t)) << "texture " << t;
    EXPECT_TRUE(glIsTexture(keptTexture));
    EXPECT_EQ(provider.Find(immediate, world.Camera()), kept);
}

} // namespace
} // namespace ZelmarTest
