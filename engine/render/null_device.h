/*
 * Declares a device whose create and destroy calls do the bookkeeping while its draw and state
 * calls do nothing. Creating a texture, program or mesh adds an entry to the matching handle pool,
 * and destroying it removes the entry. The live counts read those pools, so comparing them before
 * and after a piece of code shows what it failed to release.
 */
#pragma once

// A device that keeps sizes and formats but draws nothing; read pixels give zeros. Logic tests
// run on it. Its capabilities and format support are settable so tests can play a weaker
// device.

#include <array>

#include "engine/render/device.h"
#include "engine/render/handle_pool.h"

namespace lurk::engine {

class NullDevice final : public Device {
public:
    explicit NullDevice(const DeviceConfig& config = {});
    ~NullDevice() override;

    // Replaces all the capabilities at once. Later size checks use the new limits; textures that
    // exist already and the current screen size are not checked again.
    void setCaps(const DeviceCaps& caps) { caps_ = caps; }
    void setFormatSupported(RenderTextureFormat format, bool supported);

    // Number of live device resources, for leak checks in tests.
    std::size_t liveTextures() const { return textures_.liveCount(); }
    std::size_t liveMeshes() const { return meshes_.liveCount(); }
    std::size_t livePrograms() const { return programs_.liveCount(); }

    bool supportsRenderTextureFormat(RenderTextureFormat format) const override;
    std::string description() const override { return "null device"; }
    // The sum over the three pools: two textures, one mesh and one program give 4.
    std::size_t liveObjectCount() const override {
        return liveTextures() + liveMeshes() + livePrograms();
    }
    bool setScreenSize(int width, int height) override;
    void present() override { ++presentedFrames_; }

    TextureHandle createRenderTexture(const RenderTextureDescriptor& descriptor,
                                      std::string& error) override;
    TextureHandle createTexture2D(int width, int height, TextureFormat format, bool mipmaps,
                                  std::string& error) override;
    // The bytes are dropped, so nothing uploaded here can come back through readPixels.
    void uploadTexture2D(TextureHandle, std::span<const std::uint8_t>) override {}
    void setSampler(TextureHandle, FilterMode, TextureWrapMode) override {}
    void destroyTexture(TextureHandle texture) override { textures_.remove(texture); }

    void setRenderTarget(TextureHandle) override {}
    void setViewport(PixelRect) override {}
    void clear(bool, bool, Color, float) override {}
    void readPixels(PixelRect rect, std::span<Color32> out) override;

    // The sources are not looked at, so any text yields a program. The uniform list and the error
    // string stay as the caller passed them.
    ProgramHandle createProgram(std::string_view, std::string_view, std::vector<UniformInfo>&,
                                std::string&) override {
        return programs_.add(0);
    }
    void destroyProgram(ProgramHandle program) override { programs_.remove(program); }
    void useProgram(ProgramHandle) override {}
    void setUniformFloats(int, UniformType, const float*, int) override {}
    void setUniformInts(int, UniformType, const int*, int) override {}
    void bindTexture(int, TextureHandle) override {}
    void setRenderState(const RenderState&) override {}
    void setFrontFaceClockwise(bool) override {}

    MeshHandle createMesh() override { return meshes_.add(0); }
    void uploadMesh(MeshHandle, const MeshData&) override {}
    void destroyMesh(MeshHandle mesh) override { meshes_.remove(mesh); }
    void drawMesh(MeshHandle, int, int, Topology) override {}
    void drawVertices(Topology, std::span<const ImmediateVertex>) override {}

private:
    struct TextureInfo {
        int width = 0;
        int height = 0;
    };
    // Indexed by the resolved format's enum value. It is uninitialized until the constructor fills
    // it.
    std::array<bool, kRenderTextureFormatCount> formatSupported_;
    HandlePool<TextureHandle, TextureInfo> textures_;
    // Programs and meshes carry no data here, so their pools hold a dummy int, added as 0, just to
    // issue and count handles.
    HandlePool<ProgramHandle, int> programs_;
    HandlePool<MeshHandle, int> meshes_;
};

DeviceResult createNullDevice(const DeviceConfig& config);

}  // namespace lurk::engine
