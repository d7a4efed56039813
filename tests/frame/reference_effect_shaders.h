#pragma once

// The glitch and light-shaft shaders as they were before their passes were made cheaper: the
// pictures the effects must still draw, level for level. Loaded under names of their own.

namespace lurk::test {

inline constexpr const char* kReferenceGlitchShader = R"shader(// Glitch looks, one pass per variant; every pass mixes its result with the plain image by
// _Blend (0 = unchanged). _NoiseTex is the "GlitchNoiseTex" content texture (uniform noise,
// repeating); _Time.y, the global time in seconds when the engine provides it, animates them.
//   pass 0  interference: bands of rows shifted sideways, colour fringes, scan lines
//   pass 1  block noise: some blocks of the image displaced and their colours split
//   pass 2  wave: rows bent by a sine of height, with grain
//   pass 3  scan lines: bright rolling lines over the image, which they jolt sideways
@shader "Hidden/GlitchImageEffect (reference)"
@property _MainTex texture black
@property _NoiseTex texture gray
@property _Blend float 1
@property _Frequency float 1
@property _Interference float 130
@property _Noise float 0.15
@property _ScanLine float 1
@property _Colored float 0.25
@property _IntensityType3 float 10
@property _Lines float 240
@property _ScanSpeed float 2
@property _LinesThreshold float 0.7
@property _Exposure float 0.3

@common
VARYING vec2 v_uv;
#ifdef LURK_FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _NoiseTex;
uniform vec4 _Time;
uniform float _Blend;
uniform float _Frequency;
uniform float _Interference;
uniform float _Noise;
uniform float _ScanLine;
uniform float _Colored;
uniform float _IntensityType3;
uniform float _Lines;
uniform float _ScanSpeed;
uniform float _LinesThreshold;
uniform float _Exposure;

vec4 noiseAt(vec2 p) { return texture(_NoiseTex, p); }

// The image at uv with red and blue pulled apart by `split` (in uv units along x).
vec4 splitSample(vec2 uv, float split) {
    vec4 c = texture(_MainTex, uv);
    return vec4(texture(_MainTex, uv + vec2(split, 0.0)).r, c.g,
                texture(_MainTex, uv - vec2(split, 0.0)).b, c.a);
}

vec4 finish(vec4 glitched) {
    return mix(texture(_MainTex, v_uv), glitched, clamp(_Blend, 0.0, 1.0));
}
#endif

@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    float bands = max(_Interference, 1.0);
    float band = floor(v_uv.y * bands) / bands;
    float n = noiseAt(vec2(band * 0.37 + _Time.y * _Frequency * 0.1, band)).r;
    vec2 uv = vec2(v_uv.x + (n - 0.5) * _Noise, v_uv.y);
    vec4 c = splitSample(uv, _Colored * 0.02 * (n - 0.5));
    float scan = 1.0 - _ScanLine * 0.15 * mod(floor(gl_FragCoord.y), 2.0);
    fragColor = finish(vec4(c.rgb * scan, c.a));
}

@pass 1
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    vec2 block = floor(v_uv * vec2(16.0, 9.0) * max(_Frequency, 0.01));
    // Texel centres: bilinear taps between texels would average the noise towards grey.
    vec4 n = noiseAt((block + floor(_Time.y * 8.0) * vec2(3.0, 7.0) + 0.5) / 64.0);
    float hit = step(1.0 - clamp(_Noise * 2.0, 0.0, 1.0), n.r);
    vec2 uv = v_uv + vec2(n.g - 0.5, (n.b - 0.5) * 0.25) * _Noise * hit;
    fragColor = finish(splitSample(uv, _Colored * 0.05 * hit));
}

@pass 2
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    float wave = sin(v_uv.y * _IntensityType3 * 6.2831853 * _Frequency + _Time.y * 5.0);
    vec2 uv = vec2(v_uv.x + wave * 0.002 * _IntensityType3, v_uv.y);
    vec4 c = splitSample(uv, _Colored * 0.01 * wave);
    float grain = noiseAt(v_uv * 4.0 + vec2(_Time.y * 0.7, _Time.y * 1.3)).r - 0.5;
    fragColor = finish(vec4(c.rgb + grain * _Noise, c.a));
}

@pass 3
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    float stripe = fract(v_uv.y * _Lines * 0.5 + _Time.y * _ScanSpeed);
    float lit = step(_LinesThreshold, stripe);
    float n = noiseAt(vec2(v_uv.y * 3.0, _Time.y * 0.1)).r - 0.5;
    vec2 uv = vec2(v_uv.x + lit * n * _Noise * 0.1, v_uv.y);
    vec4 c = splitSample(uv, _Colored * 0.01 * lit);
    float scan = 1.0 - _ScanLine * 0.1 * (1.0 - lit);
    fragColor = finish(vec4(c.rgb * scan + vec3(lit * _Exposure), c.a));
}
)shader";

inline constexpr const char* kReferenceShaftShader = R"shader(// Screen-space light shafts, drawn by the lighting module's light-shaft effect, one light at a
// time. Pass 0 keeps the sky pixels of the camera image (window depth at or past
// _DepthThreshold in "_CameraDepthTexture"; without a depth texture every pixel counts) that lie
// within _LightingRadius of the light's viewport position; pass 1 is one radial blur toward the
// light, run as often as the effect asks; pass 2 adds the blurred shafts, tinted and scaled,
// over the current image.
@shader "Hidden/BGVolumetricLighting (reference)"
@property _MainLightViewPosition vector 0.5 0.5 1 0
@property _DepthThreshold float 0.995
@property _LightingRadius float 1
@property _LightingSampleWeight float 1
@property _LightingDecay float 1
@property _LightingIntensity float 1
@property _LightingColor color 1 1 1 1
@property _SampleNum int 9
@property _SampleDensity float 0.25
@property _VolumetricLightingTex texture black

@common
VARYING vec2 v_uv;

@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
uniform sampler2D _CameraDepthTexture;
uniform vec4 _CameraDepthTexture_TexelSize;
uniform vec4 _MainLightViewPosition;
uniform float _DepthThreshold;
uniform float _LightingRadius;
// The depth between the four nearest depth texels, weighted by distance: depth textures are
// sampled nearest, and the mask, smaller than the camera image, wants the blend.
float bilinearDepth(vec2 uv) {
    vec2 size = max(_CameraDepthTexture_TexelSize.zw, vec2(1.0));
    vec2 p = uv * size - 0.5;
    vec2 f = fract(p);
    ivec2 i0 = ivec2(floor(p));
    ivec2 last = ivec2(size) - 1;
    ivec2 a = clamp(i0, ivec2(0), last);
    ivec2 b = clamp(i0 + 1, ivec2(0), last);
    float d00 = texelFetch(_CameraDepthTexture, a, 0).r;
    float d10 = texelFetch(_CameraDepthTexture, ivec2(b.x, a.y), 0).r;
    float d01 = texelFetch(_CameraDepthTexture, ivec2(a.x, b.y), 0).r;
    float d11 = texelFetch(_CameraDepthTexture, b, 0).r;
    return mix(mix(d00, d10, f.x), mix(d01, d11, f.x), f.y);
}
void main() {
    vec3 color = texture(_MainTex, v_uv).rgb;
    float depth = bilinearDepth(v_uv);
    float sky = step(_DepthThreshold, depth);
    // The radius is measured in view heights, so the shaft's footprint stays round.
    vec2 offset = v_uv - _MainLightViewPosition.xy;
    offset.x *= _MainTex_TexelSize.z / max(_MainTex_TexelSize.w, 1.0);
    float falloff = clamp(1.0 - length(offset) / max(_LightingRadius, 0.0001), 0.0, 1.0);
    fragColor = vec4(color * sky * falloff, 1.0);
}

@pass 1
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform sampler2D _MainTex;
uniform vec4 _MainLightViewPosition;
uniform int _SampleNum;
uniform float _SampleDensity;
uniform float _LightingSampleWeight;
uniform float _LightingDecay;
const int kMaxSamples = 64;
void main() {
    int samples = clamp(_SampleNum, 1, kMaxSamples);
    vec2 stride = (v_uv - _MainLightViewPosition.xy) * _SampleDensity / float(samples);
    vec2 uv = v_uv;
    vec3 sum = texture(_MainTex, uv).rgb;
    float decay = 1.0;
    for (int i = 0; i < kMaxSamples; ++i) {
        if (i >= samples) break;
        uv -= stride;
        decay *= _LightingDecay;
        sum += texture(_MainTex, uv).rgb * decay * _LightingSampleWeight;
    }
    fragColor = vec4(sum / float(samples + 1), 1.0);
}

@pass 2
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform sampler2D _MainTex;
uniform sampler2D _VolumetricLightingTex;
uniform vec4 _LightingColor;
uniform float _LightingIntensity;
void main() {
    vec4 image = texture(_MainTex, v_uv);
    vec3 shafts = texture(_VolumetricLightingTex, v_uv).rgb * _LightingColor.rgb * _LightingIntensity;
    fragColor = vec4(image.rgb + shafts, image.a);
}
)shader";

}  // namespace lurk::test
