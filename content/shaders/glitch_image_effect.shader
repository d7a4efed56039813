// Glitch looks, one per variant; _NoiseTex is the "GlitchNoiseTex" content texture (uniform
// noise, repeating); _Time.y, the global time in seconds when the engine provides it, animates
// them.
//   pass 0  interference: bands of rows shifted sideways, colour fringes, scan lines
//   pass 1  block noise: some blocks of the image displaced and their colours split
//   pass 2  wave: rows bent by a sine of height, with grain
//   pass 3  scan lines: bright rolling lines over the image, which they jolt sideways
//   pass 4 to 7  the looks of passes 0 to 3 mixed with the plain image by _Blend (0 = unchanged)
//   pass 8 to 15 passes 0 to 7 for an 8-bit image (not sRGB) into a destination of its size
//                (the effect picks them on the CPU): interference, wave and scan lines move the
//                image only along its rows, so each of their samples lies on the row of the
//                pixel drawn and is filtered from two texel fetches of that row (8-bit weights,
//                as the rasteriser filters 8-bit textures); block noise (9, 13), which moves
//                blocks up and down too, is passes 1 and 5
// Passes 0 to 3 are the looks at full strength (_Blend 1 or more): they do not fetch the plain
// image a mix with weight 1 would drop. The effect picks passes 4 to 7 only for a _Blend
// between 0 and 1 (a uniform branch would not spare the fetch: the rasteriser runs both sides).
// Every function that takes `rows` is called with a constant, so a pass holds one side only:
// a filtered fetch of the full-size image costs a software rasteriser several plain fetches.
@shader "Hidden/GlitchImageEffect"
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

// The image at u along the row of the pixel drawn, filtered from the row's two texels there
// with the 8-bit weight (1/256 texel) an 8-bit texture is filtered with. On the row's texel
// centre a bilinear fetch's vertical weight is 0, so this is that fetch to within a level (the
// rasteriser's fixed-point mix rounds otherwise). Edges clamp.
vec4 rowSample(float u) {
    int width = textureSize(_MainTex, 0).x;
    int t = int(roundEven(clamp(u, -1.0, 2.0) * float(width * 256))) - 128;
    int x = t >> 8;
    int y = int(gl_FragCoord.y);
    vec4 a = texelFetch(_MainTex, ivec2(clamp(x, 0, width - 1), y), 0);
    vec4 b = texelFetch(_MainTex, ivec2(clamp(x + 1, 0, width - 1), y), 0);
    return mix(a, b, float(t & 255) / 256.0);
}

// The image at uv, which lies on the pixel's row where `rows` is true.
vec4 imageAt(vec2 uv, bool rows) {
    if (rows) return rowSample(uv.x);
    return texture(_MainTex, uv);
}

// The image at uv with red and blue pulled apart by `split` (in uv units along x).
vec4 splitSample(vec2 uv, float split, bool rows) {
    vec4 c = imageAt(uv, rows);
    return vec4(imageAt(uv + vec2(split, 0.0), rows).r, c.g, imageAt(uv - vec2(split, 0.0), rows).b, c.a);
}

// On the destination of the image's size (`rows`), the pixel's own texel is the plain image.
vec4 blended(vec4 glitched, bool rows) {
    vec4 plain;
    if (rows) plain = texelFetch(_MainTex, ivec2(gl_FragCoord.xy), 0);
    else plain = texture(_MainTex, v_uv);
    return mix(plain, glitched, clamp(_Blend, 0.0, 1.0));
}

vec4 interference(bool rows) {
    float bands = max(_Interference, 1.0);
    float band = floor(v_uv.y * bands) / bands;
    float n = noiseAt(vec2(band * 0.37 + _Time.y * _Frequency * 0.1, band)).r;
    vec2 uv = vec2(v_uv.x + (n - 0.5) * _Noise, v_uv.y);
    vec4 c = splitSample(uv, _Colored * 0.02 * (n - 0.5), rows);
    float scan = 1.0 - _ScanLine * 0.15 * mod(floor(gl_FragCoord.y), 2.0);
    return vec4(c.rgb * scan, c.a);
}

vec4 blockNoise() {
    vec2 block = floor(v_uv * vec2(16.0, 9.0) * max(_Frequency, 0.01));
    // Texel centres: bilinear taps between texels would average the noise towards grey.
    vec4 n = noiseAt((block + floor(_Time.y * 8.0) * vec2(3.0, 7.0) + 0.5) / 64.0);
    float hit = step(1.0 - clamp(_Noise * 2.0, 0.0, 1.0), n.r);
    vec2 uv = v_uv + vec2(n.g - 0.5, (n.b - 0.5) * 0.25) * _Noise * hit;
    return splitSample(uv, _Colored * 0.05 * hit, false);
}

vec4 wave(bool rows) {
    float wave = sin(v_uv.y * _IntensityType3 * 6.2831853 * _Frequency + _Time.y * 5.0);
    vec2 uv = vec2(v_uv.x + wave * 0.002 * _IntensityType3, v_uv.y);
    vec4 c = splitSample(uv, _Colored * 0.01 * wave, rows);
    float grain = noiseAt(v_uv * 4.0 + vec2(_Time.y * 0.7, _Time.y * 1.3)).r - 0.5;
    return vec4(c.rgb + grain * _Noise, c.a);
}

vec4 scanLines(bool rows) {
    float stripe = fract(v_uv.y * _Lines * 0.5 + _Time.y * _ScanSpeed);
    float lit = step(_LinesThreshold, stripe);
    float n = noiseAt(vec2(v_uv.y * 3.0, _Time.y * 0.1)).r - 0.5;
    vec2 uv = vec2(v_uv.x + lit * n * _Noise * 0.1, v_uv.y);
    vec4 c = splitSample(uv, _Colored * 0.01 * lit, rows);
    float scan = 1.0 - _ScanLine * 0.1 * (1.0 - lit);
    return vec4(c.rgb * scan + vec3(lit * _Exposure), c.a);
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
void main() { fragColor = interference(false); }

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
void main() { fragColor = blockNoise(); }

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
void main() { fragColor = wave(false); }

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
void main() { fragColor = scanLines(false); }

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
void main() { fragColor = blended(interference(false), false); }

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
void main() { fragColor = blended(blockNoise(), false); }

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
void main() { fragColor = blended(wave(false), false); }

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
void main() { fragColor = blended(scanLines(false), false); }

@pass 8
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = interference(true); }

@pass 9
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = blockNoise(); }

@pass 10
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = wave(true); }

@pass 11
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = scanLines(true); }

@pass 12
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = blended(interference(true), true); }

@pass 13
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = blended(blockNoise(), true); }

@pass 14
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = blended(wave(true), true); }

@pass 15
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() { fragColor = blended(scanLines(true), true); }
