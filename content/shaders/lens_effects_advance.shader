// The lens composite.
//   pass 0  plain copy
//   pass 1  bright pass: what lies above _Threshold, rescaled, desaturated by _Desaturate
//   pass 2  the lens light alone (the lens image through dirt and diffraction), for checking
//   pass 3  the image plus the lens light
// Lens light = _Lens x (_LensBloom + _LensDirt x _LensIntensity
//                       + _LensDiffraction x _DiffractionTint x _DiffractionIntensity):
// without dirt or diffraction textures (black) only the plain lens glow remains.
@shader "Hidden/LensEffects(Advance)"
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
