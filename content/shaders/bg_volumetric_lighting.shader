// Screen-space light shafts, drawn by the lighting module's light-shaft effect, one light at a
// time. Pass 0 keeps the sky pixels of the camera image (window depth at or past
// _DepthThreshold in "_CameraDepthTexture"; without a depth texture every pixel counts) that lie
// within _LightingRadius of the light's viewport position; pass 1 is one radial blur toward the
// light, run as often as the effect asks; pass 2 adds the blurred shafts, tinted and scaled,
// over the current image, into a destination of the image's size (each pixel reads its own
// texel, unfiltered); pass 3 is the same composite for a destination of another size, which
// filters the image.
// Passes 0 and 1 leave out the fetches that cannot change their result where the image's
// colours are finite: a mask pixel beyond _LightingRadius is black whatever the image and depth
// there, and a blur sample whose four texels lie beyond the support of its input
// (_ShaftSupport.y, a radius in view heights measured with the view's aspect _ShaftSupport.x,
// outside which the input is exactly zero; by default none) adds exactly zero to the sum. The
// skipped work sits in loops of per-pixel count, which the rasteriser leaves as soon as every
// pixel drawn together is done, after a first trip (an `if` would not spare it: both sides
// run); the blur's loops, of many trips, gain from that, the mask's loop of zero or one trip
// only on drivers that branch around it. Passes 4 and 5 are
// the same mask and blur fetching everything, for an image that may hold infinities (an HDR
// image, where 0 x infinity must stay NaN), a sample density outside 0 to 1 or a blur weight
// that could overflow: the effect picks them there. Pass 6 is pass 0 drawn over a target
// cleared to opaque black, writing only the pixels that are not black: the effect counts them
// (where the device can tell at once) and, where there are none, knows the shafts are black
// without blurring them.
@shader "Hidden/BGVolumetricLighting"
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
@property _ShaftSupport vector 1 1e30 0 0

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
// As in pass 4.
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
    vec2 offset = v_uv - _MainLightViewPosition.xy;
    offset.x *= _MainTex_TexelSize.z / max(_MainTex_TexelSize.w, 1.0);
    float falloff = clamp(1.0 - length(offset) / max(_LightingRadius, 0.0001), 0.0, 1.0);
    // With falloff 0 the pixel is black for any finite colour: the image and depth are
    // fetched only where it is not (zero or one trip; llvmpipe still runs the body once under
    // an empty mask, drivers that branch around it spare the fetches).
    vec3 color = vec3(0.0);
    float sky = 0.0;
    for (int i = falloff > 0.0 ? 0 : 1; i < 1; ++i) {
        color = texture(_MainTex, v_uv).rgb;
        sky = step(_DepthThreshold, bilinearDepth(v_uv));
    }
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
uniform vec4 _ShaftSupport;
const int kMaxSamples = 64;
void main() {
    int samples = clamp(_SampleNum, 1, kMaxSamples);
    vec2 stride = (v_uv - _MainLightViewPosition.xy) * _SampleDensity / float(samples);
    vec2 uv = v_uv;
    vec3 sum = texture(_MainTex, uv).rgb;
    float weight = _LightingSampleWeight;
    // Sample k lies at the distance |p - light| (1 - k density / samples) from the light; the
    // first `skip` of them (one fewer than the bound gives, for rounding) are beyond the
    // input's support with their texels and would add zero: they move the position and the
    // weight as in pass 5 but fetch nothing.
    vec2 offset = v_uv - _MainLightViewPosition.xy;
    float dist = length(vec2(offset.x * _ShaftSupport.x, offset.y));
    float reach = floor(float(samples) / _SampleDensity * (1.0 - _ShaftSupport.y / max(dist, 1e-6))) - 1.0;
    int skip = reach > 0.0 ? int(min(reach, float(samples - 1))) : 0;
    int i = 0;
    for (; i < skip; ++i) {
        uv -= stride;
        weight *= _LightingDecay;
    }
    do {
        uv -= stride;
        weight *= _LightingDecay;
        sum += texture(_MainTex, uv).rgb * weight;
    } while (++i < samples);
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
uniform vec4 _MainTex_TexelSize;
uniform sampler2D _VolumetricLightingTex;
uniform vec4 _LightingColor;
uniform float _LightingIntensity;
void main() {
    // The destination has the image's size: every pixel centre is a texel centre, where
    // filtering would return that texel exactly, after fetching and weighing four.
    vec4 image = texelFetch(_MainTex, ivec2(v_uv * _MainTex_TexelSize.zw), 0);
    vec3 shafts = texture(_VolumetricLightingTex, v_uv).rgb * _LightingColor.rgb * _LightingIntensity;
    fragColor = vec4(image.rgb + shafts, image.a);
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
uniform sampler2D _MainTex;
uniform sampler2D _VolumetricLightingTex;
uniform vec4 _LightingColor;
uniform float _LightingIntensity;
void main() {
    vec4 image = texture(_MainTex, v_uv);
    vec3 shafts = texture(_VolumetricLightingTex, v_uv).rgb * _LightingColor.rgb * _LightingIntensity;
    fragColor = vec4(image.rgb + shafts, image.a);
}

@pass 4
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

@pass 5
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
    // Sample k weighs _LightingSampleWeight x _LightingDecay^k, kept as one running product, so
    // each sample costs one multiply of its colour rather than two (with the default weight of 1
    // the product is the running decay itself).
    float weight = _LightingSampleWeight;
    // Tested at the end: the loop runs `samples` times. Tested at the top, llvmpipe would run one
    // more iteration, its lanes masked off, fetching a sample it throws away.
    int i = 0;
    do {
        uv -= stride;
        weight *= _LightingDecay;
        sum += texture(_MainTex, uv).rgb * weight;
    } while (++i < samples);
    fragColor = vec4(sum / float(samples + 1), 1.0);
}

@pass 6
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
// As in passes 0 and 4.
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
    vec2 offset = v_uv - _MainLightViewPosition.xy;
    offset.x *= _MainTex_TexelSize.z / max(_MainTex_TexelSize.w, 1.0);
    float falloff = clamp(1.0 - length(offset) / max(_LightingRadius, 0.0001), 0.0, 1.0);
    // With falloff 0 the pixel is black for any finite colour: the image and depth are
    // fetched only where it is not (zero or one trip; llvmpipe still runs the body once under
    // an empty mask, drivers that branch around it spare the fetches).
    vec3 color = vec3(0.0);
    float sky = 0.0;
    for (int i = falloff > 0.0 ? 0 : 1; i < 1; ++i) {
        color = texture(_MainTex, v_uv).rgb;
        sky = step(_DepthThreshold, bilinearDepth(v_uv));
    }
    vec3 mask = color * sky * falloff;
    // Black pixels are left as the cleared target has them and are not counted.
    if (mask == vec3(0.0)) discard;
    fragColor = vec4(mask, 1.0);
}
