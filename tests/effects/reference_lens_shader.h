#pragma once

// The lens shader as it was before its fused passes were split and given variants: the
// pictures the fused passes must still draw, level for level. Loaded under a name of its own.
// Its fused passes: 4 bright pass straight into the blur size, 5 and 6 the cone blur along rows
// and columns, 7 the composite of the inline bloom; _SRGBTargets chooses the sRGB rounding.

namespace lurk::effects::test {

inline constexpr const char* kReferenceLensShader = R"shader(// The lens composite.
//   pass 0  plain copy
//   pass 1  bright pass: what lies above _Threshold, rescaled, desaturated by _Desaturate
//   pass 2  the lens light alone (the lens image through dirt and diffraction), for checking
//   pass 3  the image plus the lens light
// The fused passes, which give the pictures of the step-by-step chain in fewer passes (the
// bloom and chromatic formulas below are those of "Hidden/LensEffects/Bloom" and
// "Hidden/LensEffects/ChromaticAberration"; the component uses these passes only with them):
//   pass 4  bright pass straight into the blur size: for each blur texel, the bilinear sample
//           of the quarter image, whose texels are the bright pass of the bilinear sample of
//           the bloom image, whose texels are the four-tap bloom of the source; every
//           intermediate rounded to 8 bits as its texture would hold it
//   pass 5  the whole cone blur along rows: _BlurWeights holds, per output, the index of its
//           first input and _BlurTaps weights (x _BlurChannels: one for all channels, or
//           red, green, blue; alpha follows green) as 16-bit values, two to a texel
//   pass 6  the same along columns
//   pass 7  the bloom of the source plus the lens light: pass 3 of the bloom image, without
//           the bloom image (same size as the destination)
// Lens light = _Lens x (_LensBloom + _LensDirt x _LensIntensity
//                       + _LensDiffraction x _DiffractionTint x _DiffractionIntensity):
// without dirt or diffraction textures (black) only the plain lens glow remains.
@shader "Hidden/LensEffects(Advance) (reference)"
@property _MainTex texture black
@property _Threshold float 0.5
@property _Desaturate float 0.1
@property _LensIntensity float 2.5
@property _LensBloom float 1
@property _DiffractionIntensity float 2.5
@property _DiffractionTint color 1 1 1 0
@property _Lens texture black
@property _LensDirt texture black
@property _LensDiffraction texture black
@property _BloomIntensity float 1
@property _BloomTint color 1 1 1 0
@property _SRGBTargets float 0
@property _BlurSize vector 1 1 1 1
@property _BlurWeights texture black
@property _BlurTaps float 0
@property _BlurChannels float 1

@common
VARYING vec2 v_uv;
#ifdef LURK_FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _Lens;
uniform sampler2D _LensDirt;
uniform sampler2D _LensDiffraction;
uniform float _Threshold;
uniform float _Desaturate;
uniform float _LensIntensity;
uniform float _LensBloom;
uniform float _DiffractionIntensity;
uniform vec4 _DiffractionTint;

vec3 lensLight(vec2 uv) {
    vec3 lens = texture(_Lens, uv).rgb;
    vec3 dirt = texture(_LensDirt, uv).rgb;
    vec3 diffraction = texture(_LensDiffraction, uv).rgb * _DiffractionTint.rgb;
    return lens * (vec3(_LensBloom) + dirt * _LensIntensity + diffraction * _DiffractionIntensity);
}

vec3 brightPass(vec3 c) {
    vec3 b = max(c - vec3(_Threshold), vec3(0.0)) / max(1.0 - _Threshold, 0.001);
    float luma = dot(b, vec3(0.299, 0.587, 0.114));
    return mix(b, vec3(luma), clamp(_Desaturate, 0.0, 1.0));
}

// 1 where the effect's 8-bit textures store sRGB-encoded colour (a linear project).
uniform float _SRGBTargets;

// What an 8-bit colour target stores of a value, read back as a texture fetch returns it.
vec3 eightBit(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    if (_SRGBTargets > 0.5) {
        vec3 encoded = mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055,
                           step(vec3(0.0031308), c));
        encoded = floor(encoded * 255.0 + 0.5) / 255.0;
        return mix(encoded / 12.92, pow((encoded + 0.055) / 1.055, vec3(2.4)),
                   step(vec3(0.04045), encoded));
    }
    return floor(c * 255.0 + 0.5) / 255.0;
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
    fragColor = texture(_MainTex, v_uv);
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
    vec3 c = texture(_MainTex, v_uv).rgb;
    vec3 b = max(c - vec3(_Threshold), vec3(0.0)) / max(1.0 - _Threshold, 0.001);
    float luma = dot(b, vec3(0.299, 0.587, 0.114));
    fragColor = vec4(mix(b, vec3(luma), clamp(_Desaturate, 0.0, 1.0)), 1.0);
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
    fragColor = vec4(lensLight(v_uv), 1.0);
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
    vec4 base = texture(_MainTex, v_uv);
    fragColor = vec4(base.rgb + lensLight(v_uv), base.a);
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
uniform vec4 _MainTex_TexelSize;
uniform float _BloomIntensity;
uniform vec4 _BloomTint;
uniform vec4 _BlurSize;  // xy: this target's size; zw: the quarter image's

ivec2 sourceMax;

vec3 glowOf(ivec2 p) {
    vec3 c = texelFetch(_MainTex, clamp(p, ivec2(0), sourceMax), 0).rgb;
    return max(c - vec3(0.5), vec3(0.0)) * 2.0;
}

// Texel p of the bloom image: the source plus the glow of its parts above half brightness at
// the four diagonal neighbours one and two texels out.
vec3 bloomTexel(ivec2 p) {
    vec3 base = texelFetch(_MainTex, clamp(p, ivec2(0), sourceMax), 0).rgb;
    vec3 glow = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        ivec2 d = ivec2(i < 2 ? -1 : 1, (i == 1 || i == 2) ? 1 : -1);
        glow += glowOf(p + d);
        glow += glowOf(p + 2 * d);
    }
    return eightBit(base + glow * 0.125 * _BloomIntensity * _BloomTint.rgb);
}

// Bilinear weights and the two texel indices (clamped to 0..last) at texel coordinate x.
void bilinear(float x, int last, out ivec2 index, out float f) {
    float x0 = floor(x);
    f = x - x0;
    index = clamp(ivec2(int(x0), int(x0) + 1), ivec2(0), ivec2(last));
}

// Texel q of the quarter image: the bright pass of the bloom image sampled at q's centre.
vec3 quarterTexel(ivec2 q, vec2 quarterSize) {
    vec2 at = (vec2(q) + 0.5) / quarterSize * _MainTex_TexelSize.zw - 0.5;
    ivec2 xs, ys;
    float fx, fy;
    bilinear(at.x, sourceMax.x, xs, fx);
    bilinear(at.y, sourceMax.y, ys, fy);
    vec3 bottom = mix(bloomTexel(ivec2(xs.x, ys.x)), bloomTexel(ivec2(xs.y, ys.x)), fx);
    vec3 top = mix(bloomTexel(ivec2(xs.x, ys.y)), bloomTexel(ivec2(xs.y, ys.y)), fx);
    return eightBit(brightPass(mix(bottom, top, fy)));
}

void main() {
    sourceMax = ivec2(_MainTex_TexelSize.zw) - 1;
    vec2 quarterSize = _BlurSize.zw;
    ivec2 quarterMax = ivec2(quarterSize) - 1;
    // From the texel's index, so that a quarter texel met exactly (an odd downsample over a
    // quarter it divides) has the weight 0 on its neighbour, which is then not computed.
    vec2 at = (floor(v_uv * _BlurSize.xy) + 0.5) * (quarterSize / _BlurSize.xy) - 0.5;
    ivec2 xs, ys;
    float fx, fy;
    bilinear(at.x, quarterMax.x, xs, fx);
    bilinear(at.y, quarterMax.y, ys, fy);
    vec3 sum = vec3(0.0);
    for (int b = 0; b < 2; ++b) {
        float wy = b == 0 ? 1.0 - fy : fy;
        if (wy == 0.0) continue;
        for (int a = 0; a < 2; ++a) {
            float wx = a == 0 ? 1.0 - fx : fx;
            if (wx == 0.0) continue;
            sum += quarterTexel(ivec2(xs[a], ys[b]), quarterSize) * (wx * wy);
        }
    }
    fragColor = vec4(sum, 1.0);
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
uniform vec4 _MainTex_TexelSize;
uniform sampler2D _BlurWeights;
uniform float _BlurTaps;
uniform float _BlurChannels;

// The two 16-bit values of a weights texel.
vec2 values(int texel, int row) {
    vec4 t = texelFetch(_BlurWeights, ivec2(texel, row), 0);
    return vec2(dot(t.rg, vec2(65280.0, 255.0)), dot(t.ba, vec2(65280.0, 255.0)));
}

ivec2 p;
int last;
vec4 tap(int i) { i = min(i, last); return texelFetch(_MainTex, ivec2(i, p.y), 0); }

void main() {
    p = ivec2(v_uv * _MainTex_TexelSize.zw);
    last = int(_MainTex_TexelSize.z) - 1;
    int row = p.x;
    int first = int(values(0, row).x + 0.5);
    int taps = int(_BlurTaps);
    vec4 sum = vec4(0.0);
    if (_BlurChannels > 1.5) {
        // Two taps of red, green, blue weights in three texels; alpha follows green.
        for (int k = 0; k < taps; k += 2) {
            int t = 1 + 3 * (k / 2);
            vec2 a = values(t, row);
            vec2 b = values(t + 1, row);
            vec2 c = values(t + 2, row);
            sum += tap(first + k) * vec4(a.x, a.y, b.x, a.y);
            sum += tap(first + k + 1) * vec4(b.y, c.x, c.y, c.x);
        }
    } else {
        // Four taps' weights in two texels.
        for (int k = 0; k < taps; k += 4) {
            int t = 1 + k / 2;
            vec2 a = values(t, row);
            vec2 b = values(t + 1, row);
            sum += tap(first + k) * a.x + tap(first + k + 1) * a.y + tap(first + k + 2) * b.x +
                   tap(first + k + 3) * b.y;
        }
    }
    fragColor = sum / 65535.0;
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
uniform vec4 _MainTex_TexelSize;
uniform sampler2D _BlurWeights;
uniform float _BlurTaps;
uniform float _BlurChannels;

// The two 16-bit values of a weights texel.
vec2 values(int texel, int row) {
    vec4 t = texelFetch(_BlurWeights, ivec2(texel, row), 0);
    return vec2(dot(t.rg, vec2(65280.0, 255.0)), dot(t.ba, vec2(65280.0, 255.0)));
}

ivec2 p;
int last;
vec4 tap(int i) { i = min(i, last); return texelFetch(_MainTex, ivec2(p.x, i), 0); }

void main() {
    p = ivec2(v_uv * _MainTex_TexelSize.zw);
    last = int(_MainTex_TexelSize.w) - 1;
    int row = p.y;
    int first = int(values(0, row).x + 0.5);
    int taps = int(_BlurTaps);
    vec4 sum = vec4(0.0);
    if (_BlurChannels > 1.5) {
        // Two taps of red, green, blue weights in three texels; alpha follows green.
        for (int k = 0; k < taps; k += 2) {
            int t = 1 + 3 * (k / 2);
            vec2 a = values(t, row);
            vec2 b = values(t + 1, row);
            vec2 c = values(t + 2, row);
            sum += tap(first + k) * vec4(a.x, a.y, b.x, a.y);
            sum += tap(first + k + 1) * vec4(b.y, c.x, c.y, c.x);
        }
    } else {
        // Four taps' weights in two texels.
        for (int k = 0; k < taps; k += 4) {
            int t = 1 + k / 2;
            vec2 a = values(t, row);
            vec2 b = values(t + 1, row);
            sum += tap(first + k) * a.x + tap(first + k + 1) * a.y + tap(first + k + 2) * b.x +
                   tap(first + k + 3) * b.y;
        }
    }
    fragColor = sum / 65535.0;
}

@pass 7
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform vec4 _MainTex_TexelSize;
uniform float _BloomIntensity;
uniform vec4 _BloomTint;

ivec2 sourceMax;

vec3 glowOf(ivec2 p) {
    vec3 c = texelFetch(_MainTex, clamp(p, ivec2(0), sourceMax), 0).rgb;
    return max(c - vec3(0.5), vec3(0.0)) * 2.0;
}

void main() {
    sourceMax = ivec2(_MainTex_TexelSize.zw) - 1;
    ivec2 p = ivec2(v_uv * _MainTex_TexelSize.zw);
    vec4 base = texelFetch(_MainTex, p, 0);
    vec3 glow = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        ivec2 d = ivec2(i < 2 ? -1 : 1, (i == 1 || i == 2) ? 1 : -1);
        glow += glowOf(p + d);
        glow += glowOf(p + 2 * d);
    }
    vec3 bloom = eightBit(base.rgb + glow * 0.125 * _BloomIntensity * _BloomTint.rgb);
    fragColor = vec4(bloom + lensLight(v_uv), base.a);
}
)shader";

}  // namespace lurk::effects::test
